// Validation of one tool call's arguments against the catalogue: a general
// check of the JSON Schema subset the catalogue uses, plus the rules per tool
// that the schemas do not express. The result is absent (accepted) or one of
// the fixed English messages below, returned unchanged.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop_mcp::protocol {

using Json = nlohmann::json;
using Message = std::optional<std::string_view>;

// The whole validation of one call: finds the tool, then applies its rule.
Message validate(std::string_view tool, const Json& arguments);

// The schema check of one value against one schema, recursive.
bool valid_content_value(const Json& value, const Json& schema);

// Exactly one of "accountId" and "sessionId" is present, and it is a UUID text.
bool has_valid_browser_target(const Json& arguments);

// An absolute http(s) URL with a host and without credentials; otherwise
// "Invalid URL" or "Only HTTP(S) URLs without credentials are supported".
Message valid_http_url(std::string_view text);

// A key name of the key-press action: modifiers joined with "+" before one key.
bool valid_key(std::string_view text);

// The members each page action needs and accepts, and their checks (the
// arguments have passed the schema and the browser target rule).
Message validate_browser_action(const Json& arguments);

// True when the text is a UUID in one of the standard text forms.
bool is_uuid_text(std::string_view text);

}  // namespace desktop_mcp::protocol
