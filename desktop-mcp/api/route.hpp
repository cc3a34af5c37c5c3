// The REST vocabulary: which tool a method and a path under "/api/v1/" name,
// and which of the tool's arguments the path itself supplies. The routes are
// those of the tool entries (protocol/tool_entry.hpp). Pure: reads nothing
// but its inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop_mcp::api {

struct RestRoute {
  std::string method;  // the one method the route accepts: "GET", "POST", "PATCH" or "DELETE"
  std::string tool;
  nlohmann::json fixed_arguments = nlohmann::json::object();  // path parameters, and "action" where implied
  std::string allow;  // every method the path accepts, for the "allow" header of a wrong method
  // The members the payload may carry besides `fixed_arguments`; none: every
  // member the tool's input schema lists.
  std::optional<std::vector<std::string_view>> payload_members;
};

// Resolves the captured path (percent-decoded, no leading "/"). A word in a
// route's path outranks a parameter in the same place ("automation/scripts/
// validate" before "automation/scripts/{scriptId}"). Where a path has routes
// with several methods the request's method chooses, and any other method
// gets the GET route; elsewhere a route is found whatever the method and the
// caller compares `method`.
std::optional<RestRoute> route(std::string_view path, std::string_view method);

// The routes below "{accounts|sessions}/{id}/browser/": `target_key` is
// "accountId" or "sessionId", `rest` the segments after "browser".
std::optional<RestRoute> browser_route(std::string_view target_key, std::string_view target_id,
                                       std::span<const std::string_view> rest);

// An unsigned 64-bit decimal path number: optional "+", digits, no overflow.
std::optional<std::uint64_t> path_number(std::string_view segment);

}  // namespace desktop_mcp::api
