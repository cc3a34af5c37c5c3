// The arguments of one REST call before the path's own are added: from the
// query of a GET request, typed by the tool's input schema, or from the JSON
// object body of any other method.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop-mcp/http/http_types.hpp"

namespace desktop_mcp::api {

// Why a request is answered before it reaches the tool. All texts are fixed.
struct Refusal {
  unsigned status;
  std::string_view code;
  std::string_view message;
};

// The name and value pairs of an application/x-www-form-urlencoded text, in
// order ("+" is a space). None when an escape decodes to bytes that are not
// UTF-8.
std::optional<std::vector<std::pair<std::string, std::string>>> decode_form(std::string_view text);

// The payload of a GET call. A value whose property is typed "integer" or
// "boolean" in `input_schema` becomes the JSON it spells when it parses as
// JSON; every other value stays a string. A name may appear once.
std::expected<nlohmann::json, Refusal> query_arguments(const nlohmann::json& input_schema, std::string_view query);

// The payload of a call with any other method: {} for an empty body, else a
// JSON object sent as "application/json".
std::expected<nlohmann::json, Refusal> body_arguments(const HttpRequest& request);

}  // namespace desktop_mcp::api
