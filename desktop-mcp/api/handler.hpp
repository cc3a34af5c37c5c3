// The REST API: every request under "/api/v1/" whatever its method. Checks
// the caller like the MCP endpoint, serves the API document at "docs",
// resolves the route, builds and validates the arguments, queues the call
// through the same call lock and queue, and answers plain JSON.
#pragma once

#include <optional>
#include <string_view>

#include "desktop-mcp/http/http_types.hpp"
#include "desktop-mcp/lib/server.hpp"

namespace desktop_mcp::api {

// {"error": {"code", "message"}} with `status`.
HttpResponse error(unsigned status, std::string_view code, std::string_view message);
// 405 "method_not_allowed" with the header "allow".
HttpResponse method_not_allowed(std::string_view allow);

// The refusal of a caller that `authenticate` turned away with `status`
// (403 "forbidden" or 401 "unauthorized").
HttpResponse refused_caller(unsigned status);

// `path`: the percent-decoded text after "/api/v1/"; `query`: the raw query,
// none without a "?". All arguments must outlive the wait.
asio::awaitable<HttpResponse> call(const Server& server, std::string_view path, std::optional<std::string_view> query,
                                   const HttpRequest& request);

}  // namespace desktop_mcp::api
