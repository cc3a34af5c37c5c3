// "browser_action": which members each action needs and accepts, key names and
// navigation URLs.
#include <algorithm>
#include <array>
#include <vector>

#include "common/url/url.hpp"
#include "desktop-mcp/protocol/validate.hpp"

namespace desktop_mcp::protocol {

namespace {

using Names = std::vector<std::string_view>;

// The membership rule for one action. Every name in needs must be present, and non-empty unless it
// is "value". A member is accepted only if it is in needs, in may, or is one of the target
// members.
struct Row {
  Names needs;
  Names may;
};

// This list is the only gate on action names, because row_of falls back to the plain element row
// for any name it does not match.
constexpr std::array<std::string_view, 18> kActions = {
    "click",     "fill",          "scroll",      "upload",    "navigate", "open_new_tab",
    "press_key", "select_option", "wait_for",    "type_text", "focus",    "set_checked",
    "hover",     "double_click",  "right_click", "drag",      "click_at", "wheel"};

// These members are accepted for every action whatever its row says, but they are never required
// here.
constexpr std::array<std::string_view, 5> kTargetMembers = {"action", "accountId", "sessionId", "tabId", "frameId"};

// Only checks that the key exists, so a member holding null still counts as present.
bool present(const Json& arguments, std::string_view name) { return arguments.contains(name); }

// A string starting with "element_", or equal to "value_equals" or "checked", makes wait_for point
// at an element and need snapshotId and ref. A non-string condition is never an element condition.
bool is_element_condition(const Json& condition) {
  if (!condition.is_string()) return false;
  std::string_view text = condition.get_ref<const std::string&>();
  return text.starts_with("element_") || text == "value_equals" || text == "checked";
}

// Some rows depend on the arguments. For example, upload with "mediaIds" needs {snapshotId, ref,
// mediaIds}, so a "mediaId" sent next to it is not listed anywhere and gets rejected as unknown.
// select_option does the same with values/value.
Row row_of(std::string_view action, const Json& arguments) {
  const Names element = {"snapshotId", "ref"};
  auto with = [&](std::initializer_list<std::string_view> more) {
    Names names = element;
    names.insert(names.end(), more);
    return names;
  };
  if (action == "fill") return {with({"value"}), {"timeoutMs"}};
  if (action == "type_text") return {with({"value"}), {"slowly", "timeoutMs"}};
  if (action == "press_key") return {with({"key"}), {"timeoutMs"}};
  if (action == "set_checked") return {with({"checked"}), {"timeoutMs"}};
  if (action == "drag") return {with({"targetRef"}), {"timeoutMs"}};
  if (action == "select_option") return {with({present(arguments, "values") ? "values" : "value"}), {"timeoutMs"}};
  if (action == "upload") return {with({present(arguments, "mediaIds") ? "mediaIds" : "mediaId"}), {"timeoutMs"}};
  // Scroll has three shapes. With no direction it scrolls an element. With direction and ref it
  // scrolls that element by direction. With direction alone it scrolls the page, and then
  // snapshotId is rejected as unknown.
  if (action == "scroll") {
    if (!present(arguments, "direction")) return {element, {}};
    if (present(arguments, "ref")) return {with({"direction"}), {"distance"}};
    return {{"direction"}, {"distance"}};
  }
  if (action == "wheel") return {{"snapshotId", "x", "y", "direction"}, {"distance"}};
  if (action == "click_at") return {{"snapshotId", "x", "y"}, {}};
  if (action == "navigate" || action == "open_new_tab") return {{"url"}, {}};
  if (action == "wait_for") {
    // A missing condition becomes null, which fails both tests below and lands in the last row.
    // That row needs "condition", so the needs loop then reports the argument as invalid.
    const Json condition = arguments.contains("condition") ? arguments["condition"] : Json();
    if (is_element_condition(condition)) return {{"condition", "snapshotId", "ref"}, {"timeoutMs", "value", "checked"}};
    if (condition == "new_tab" || condition == "navigation") return {{"condition", "snapshotId"}, {"timeoutMs"}};
    // Any other condition string needs a value to wait for.
    return {{"condition", "value"}, {"timeoutMs"}};
  }
  // The fallback row also serves any name that reaches here, which is why kActions must be checked
  // first.
  return {element, {"timeoutMs"}};  // click, double_click, right_click, hover, focus
}

bool listed(const Names& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Runs only after the membership checks have passed, so "condition" is known to be present. For
// value_equals the value must be a string but may be empty. For every other condition a present
// value must not be "". The needs loop exempts "value" from its own emptiness check, so this
// function keeps that rule.
Message wait_for_checks(const Json& arguments) {
  const auto& condition = arguments["condition"];
  auto value = arguments.find("value");
  if (condition == "value_equals" && (value == arguments.end() || !value->is_string())) return "Missing wait value";
  if (condition == "checked") {
    auto checked = arguments.find("checked");
    if (checked == arguments.end() || !checked->is_boolean()) return "Missing wait value";
  }
  if (condition != "value_equals" && value != arguments.end() && *value == "") return "Wait value must not be empty";
  return std::nullopt;
}

}  // namespace

// Checks run in a fixed order: action name, required members present, no unknown members, then
// per-action content. It returns the first failing message, or nullopt if every check passes.
Message validate_browser_action(const Json& arguments) {
  auto action_member = arguments.find("action");
  if (action_member == arguments.end() || !action_member->is_string()) return "Unsupported browser action";
  std::string_view action = action_member->get_ref<const std::string&>();
  if (std::find(kActions.begin(), kActions.end(), action) == kActions.end()) return "Unsupported browser action";

  Row row = row_of(action, arguments);
  for (auto name : row.needs) {
    auto member = arguments.find(name);
    if (member == arguments.end()) return "Invalid action arguments";
    // The comparison only matches an empty string, so values of other types such as numbers pass
    // this test.
    if (name != "value" && *member == "") return "Invalid action arguments";
  }
  for (const auto& [name, value] : arguments.items()) {
    bool accepted = std::find(kTargetMembers.begin(), kTargetMembers.end(), name) != kTargetMembers.end() ||
                    listed(row.needs, name) || listed(row.may, name);
    if (!accepted) return "Invalid action arguments";
  }

  // A single mediaId must be a UUID string. A mediaIds member passes here with no further check.
  if (action == "upload" && !present(arguments, "mediaIds")) {
    const auto& media = arguments["mediaId"];
    if (!media.is_string() || !is_uuid_text(media.get_ref<const std::string&>())) return "Invalid mediaId";
  }
  if (action == "wait_for") return wait_for_checks(arguments);
  // The needs loop has already proved "key" present before this point.
  if (action == "press_key" && !valid_key(arguments["key"].get_ref<const std::string&>())) return "Unsupported key";
  if (action == "navigate" || action == "open_new_tab") {
    return valid_http_url(arguments["url"].get_ref<const std::string&>());
  }
  return std::nullopt;
}

// Splits the text on '+'; every part except the last must be a distinct modifier. For example,
// "Control+Shift+a" is accepted, "Shift+Shift+a" fails on the repeat, and "+" splits into two
// empty parts and fails. The '+' key itself must be written "Plus". Empty text gives one empty
// part, which matches nothing.
bool valid_key(std::string_view text) {
  if (text.size() > 80) return false;
  std::vector<std::string_view> parts;
  // A trailing '+' leaves an empty final part, and that part then fails every key test.
  for (std::size_t start = 0;;) {
    auto plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  static constexpr std::array<std::string_view, 4> kModifiers = {"Alt", "Control", "Meta", "Shift"};
  std::vector<std::string_view> seen;
  // Visits all parts except the last, which is the key itself.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (std::find(kModifiers.begin(), kModifiers.end(), parts[i]) == kModifiers.end()) return false;
    if (listed(seen, parts[i])) return false;
    seen.push_back(parts[i]);
  }
  std::string_view key = parts.back();
  // A single character is accepted only if it is an ASCII letter, a digit, or one of the listed
  // punctuation marks.
  if (key.size() == 1) {
    char c = key[0];
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || std::string_view("',-./;=[\\]`").find(c) != std::string_view::npos;
  }
  static constexpr std::array<std::string_view, 16> kNames = {
      "Enter", "Tab", "Escape", "Backspace", "Delete",  "Insert",    "Space",     "Plus",
      "Home",  "End", "PageUp", "PageDown",  "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"};
  return std::find(kNames.begin(), kNames.end(), key) != kNames.end();
}

// Rejects text that fails to parse, a scheme other than http or https, a URL with no host, and any
// URL with credentials.
Message valid_http_url(std::string_view text) {
  auto url = common::url::parse(text);
  if (!url) return "Invalid URL";
  if ((url->scheme != "http" && url->scheme != "https") || !url->host || url->has_credentials()) {
    return "Only HTTP(S) URLs without credentials are supported";
  }
  return std::nullopt;
}

}  // namespace desktop_mcp::protocol
