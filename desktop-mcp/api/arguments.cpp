/*
 * Turns a REST call's query string or JSON body into a tool's argument object, or refuses it with
 * a fixed status, code and message. Query pairs are split, have '+' turned into a space and are
 * percent-decoded. Values whose schema type is integer or boolean are then parsed as JSON. A body
 * must be a JSON object sent under an application/json media type.
 */
#include "desktop-mcp/api/arguments.hpp"

#include <algorithm>

#include "common/json/json_limits.hpp"
#include "common/url/url.hpp"
#include "common/utf8.hpp"

namespace desktop_mcp::api {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr Refusal kInvalidQuery{400, "invalid_arguments", "Invalid query"};
constexpr Refusal kDuplicate{400, "invalid_arguments", "Duplicate query parameter"};
constexpr Refusal kNotJsonType{415, "unsupported_media_type", "Content-Type must be application/json"};
constexpr Refusal kNotObject{400, "invalid_json", "Expected a JSON object"};

std::optional<std::string> decode_form_part(std::string_view part) {
  std::string spaced(part);
  // '+' becomes a space before decoding, so an escaped %2B stays a literal plus: "a+b%2Bc" decodes
  // to "a b+c".
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  std::string decoded = common::url::percent_decode(spaced);
  if (!common::text::is_valid_utf8(decoded)) return std::nullopt;
  return decoded;
}

// Whether the schema types property `name` as a JSON literal a query value can spell.
bool typed_property(const Json& input_schema, const std::string& name) {
  auto properties = input_schema.find("properties");
  if (properties == input_schema.end() || !properties->is_object()) return false;
  auto property = properties->find(name);
  if (property == properties->end() || !property->is_object()) return false;
  auto type = property->find("type");
  // Any other type, or a missing or non-object part of the schema, leaves the value a string.
  return type != property->end() && (*type == "integer" || *type == "boolean");
}

bool visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool json_media_type(const std::string* header) {
  if (!header || !visible_ascii(*header)) return false;
  // Only the part before any ';' counts, trimmed and lower-cased as ASCII, so "Application/JSON;
  // charset=utf-8" matches.
  std::string media(trim(std::string_view(*header).substr(0, header->find(';'))));
  std::transform(media.begin(), media.end(), media.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return media == "application/json";
}

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> decode_form(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    auto amp = text.find('&');
    std::string_view sequence = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    // Empty pieces, as in "a=1&&b=2" or after a trailing '&', are skipped; a piece without '='
    // gets an empty value.
    if (sequence.empty()) continue;
    auto equals = sequence.find('=');
    auto name = decode_form_part(sequence.substr(0, equals));
    auto value = decode_form_part(equals == std::string_view::npos ? std::string_view() : sequence.substr(equals + 1));
    if (!name || !value) return std::nullopt;
    pairs.emplace_back(std::move(*name), std::move(*value));
  }
  return pairs;
}

std::expected<Json, Refusal> query_arguments(const Json& input_schema, std::string_view query) {
  auto pairs = decode_form(query);
  if (!pairs) return std::unexpected(kInvalidQuery);
  Json payload = Json::object();
  for (auto& [name, value] : *pairs) {
    // Duplicates are found by decoded name, so "a" and "%61" clash.
    if (payload.contains(name)) return std::unexpected(kDuplicate);
    // A byte-order mark is not JSON, though the parser would skip it.
    if (typed_property(input_schema, name) && !value.starts_with(kByteOrderMark)) {
      // A typed value that does not parse stays a string, so "limit=ten" keeps "ten"; a value that
      // parses is kept whatever JSON type it spells.
      if (auto parsed = common::json::parse_limited(value)) {
        payload[name] = std::move(*parsed);
        continue;
      }
    }
    payload[name] = std::move(value);
  }
  return payload;
}

std::expected<Json, Refusal> body_arguments(const HttpRequest& request) {
  // An empty body yields {} before Content-Type is checked.
  if (request.body.empty()) return Json::object();
  if (!json_media_type(request.header("content-type"))) return std::unexpected(kNotJsonType);
  if (request.body.starts_with(kByteOrderMark)) return std::unexpected(kNotObject);
  auto payload = common::json::parse_limited(request.body);
  // Well-formed JSON that is an array, string or number gets the same refusal as malformed JSON.
  if (!payload || !payload->is_object()) return std::unexpected(kNotObject);
  return std::move(*payload);
}

}  // namespace desktop_mcp::api
