// The rules per tool and the whole validation of one call.
#include "desktop-mcp/protocol/validate.hpp"

#include <algorithm>

#include "common/uuid.hpp"
#include "desktop-mcp/protocol/tool_entry.hpp"

namespace desktop_mcp::protocol {

namespace {

// This limit counts bytes, unlike the schema check's length, which counts scalar values. So 2000
// three-byte characters (6000 bytes) fail here.
constexpr std::size_t kMaxPlainTextBytes = 5000;

bool present(const Json& arguments, std::string_view name) { return arguments.is_object() && arguments.contains(name); }

const std::string* text_member(const Json& arguments, std::string_view name) {
  if (!arguments.is_object()) return nullptr;
  auto found = arguments.find(name);
  if (found == arguments.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

std::string_view action_of(const Json& arguments) {
  auto text = text_member(arguments, "action");
  return text ? std::string_view(*text) : std::string_view();
}

// String arguments of bounded byte length; `account`: "accountId" is a UUID.
Message plain_text_rule(const Json& arguments, const Json& schema, bool account) {
  if (!arguments.is_object()) return "Arguments must be an object";
  // The schema's types are not consulted here. Each argument name only has to be listed in
  // "properties" and carry a string of at most 5000 bytes.
  const Json& properties = schema["properties"];
  for (const auto& [name, value] : arguments.items()) {
    if (!properties.contains(name) || !value.is_string() ||
        value.get_ref<const std::string&>().size() > kMaxPlainTextBytes) {
      return "Invalid tool arguments";
    }
  }
  if (auto required = schema.find("required"); required != schema.end()) {
    // A required argument that is present but empty counts as missing, so {"name": ""} gives
    // "Missing required argument".
    for (const auto& name : *required) {
      auto value = text_member(arguments, name.get_ref<const std::string&>());
      if (!value || value->empty()) return "Missing required argument";
    }
  }
  if (account && !is_uuid_text(*text_member(arguments, "accountId"))) return "Invalid accountId";
  return std::nullopt;
}

Message browser_tool_rule(const ToolEntry& entry, const Json& arguments) {
  if (!valid_content_value(arguments, entry.input_schema) || !has_valid_browser_target(arguments)) {
    return "Invalid browser arguments";
  }
  // A missing "action" reads as the empty string. With needs {except "list", member "tabId"}, a
  // "click" call without "tabId" gets needs->message, while a "list" call passes.
  if (const auto& needs = entry.needs; needs && action_of(arguments) != needs->except_action) {
    if (!present(arguments, needs->member)) return needs->message;
  }
  return std::nullopt;
}

bool is_whitespace(char32_t c) {
  // The characters with the Unicode White_Space property.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes valid UTF-8 (as the JSON parser guarantees) into scalar values.
std::u32string scalars(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte gives the number of continuation bytes: none below 0x80, one below 0xE0, two
    // below 0xF0, otherwise three.
    int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    // 0x3F >> extra keeps the lead byte's payload bits. For "é" (C3 A9): 0xC3 & 0x1F = 0x03, and
    // (0x03 << 6) | (0xA9 & 0x3F) = 0xE9.
    char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    // The bound on i + k stops the read at the end of the text, so a cut-off sequence cannot read
    // past it.
    for (int k = 1; k <= extra && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

bool valid_proxy_host(const Json& proxy) {
  auto host = text_member(proxy, "host");
  auto characters = host ? scalars(*host) : std::u32string();
  if (characters.empty()) return false;  // empty, or blank after trimming
  // A host with any White_Space character anywhere, such as " example" or a no-break space inside
  // it, is refused.
  return std::none_of(characters.begin(), characters.end(), is_whitespace);
}

Message session_rule(const Json& arguments, const Json& schema) {
  if (!valid_content_value(arguments, schema)) return "Invalid browser session arguments";
  // The two ways of choosing the network are exclusive; giving neither is allowed.
  if (present(arguments, "networkProfileId") && present(arguments, "proxy")) {
    return "Specify either networkProfileId or proxy, not both";
  }
  if (present(arguments, "proxy")) {
    const Json& proxy = arguments["proxy"];
    if (!valid_proxy_host(proxy)) return "Invalid proxy host";
    // The proxy's username and password must both be present or both be absent.
    if (present(proxy, "username") != present(proxy, "password")) {
      return "Proxy username and password must be provided together";
    }
  }
  // "startupUrl" is checked only when it is a string, and the URL message is returned as it is.
  if (auto url = text_member(arguments, "startupUrl")) return valid_http_url(*url);
  return std::nullopt;
}

}  // namespace

bool is_uuid_text(std::string_view text) { return common::parse_uuid(text).has_value(); }

bool has_valid_browser_target(const Json& arguments) {
  bool account = present(arguments, "accountId");
  bool session = present(arguments, "sessionId");
  // Fails both when neither target member is given and when both are.
  if (account == session) return false;
  auto target = text_member(arguments, account ? "accountId" : "sessionId");
  return target && is_uuid_text(*target);
}

Message validate(std::string_view tool, const Json& arguments) {
  const auto* entry = find_entry(tool);
  if (!entry) return "Unknown tool";
  const Json& schema = entry->input_schema;
  // Every Checks value returns inside the switch; the return after it is reached only by a value
  // outside the enumeration.
  switch (entry->checks) {
    case Checks::plain_text: return plain_text_rule(arguments, schema, false);
    case Checks::plain_text_account: return plain_text_rule(arguments, schema, true);
    case Checks::schema:
      if (!valid_content_value(arguments, schema)) return "Invalid tool arguments";
      return std::nullopt;
    case Checks::schema_and_target:
      if (!valid_content_value(arguments, schema) || !has_valid_browser_target(arguments)) {
        return "Invalid tool arguments";
      }
      return std::nullopt;
    case Checks::browser: return browser_tool_rule(*entry, arguments);
    case Checks::page_action:
      if (!valid_content_value(arguments, schema) || !has_valid_browser_target(arguments)) {
        return "Invalid browser arguments";
      }
      // Once the schema and the target pass, the message of the page-action rules is the result.
      return validate_browser_action(arguments);
    case Checks::disposable_session: return session_rule(arguments, schema);
  }
  return std::nullopt;
}

}  // namespace desktop_mcp::protocol
