// The REST vocabulary: which tool a method and a path under "/api/v1/" name,
// and which of the tool's arguments the path itself supplies. Pure: reads
// nothing but its inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop_mcp::api {

struct RestRoute {
  std::string method;  // the one method the route accepts: "GET", "POST", "PATCH" or "DELETE"
  std::string tool;
  nlohmann::json fixed_arguments = nlohmann::json::object();  // path parameters, and "action" where implied
};

// Resolves the captured path (percent-decoded, no leading "/"). The method
// only chooses between the two tools of "sessions", "contents",
// "contents/{id}" and "automation/scripts/{id}"; elsewhere a route is found
// whatever the method and the caller compares `method`.
std::optional<RestRoute> route(std::string_view path, std::string_view method);

// The routes below "{accounts|sessions}/{id}/browser/": `target_key` is
// "accountId" or "sessionId", `rest` the segments after "browser".
std::optional<RestRoute> browser_route(std::string_view target_key, std::string_view target_id,
                                       std::span<const std::string_view> rest);

// An unsigned 64-bit decimal path number: optional "+", digits, no overflow.
std::optional<std::uint64_t> path_number(std::string_view segment);

}  // namespace desktop_mcp::api
