// The "/mcp" route: the Model Context Protocol over plain HTTP, one JSON-RPC
// message per POST and one complete JSON answer, serving "initialize",
// "ping", "tools/list" and "tools/call".
#pragma once

#include <expected>
#include <string>

#include "desktop-mcp/http/http_types.hpp"
#include "desktop-mcp/lib/server.hpp"

namespace desktop_mcp {

// The guard of both agent interfaces: the Host must be exactly
// "127.0.0.1:<port>" (403), no Origin header may be present (403), and the
// "Bearer " token must belong to a connection of the signed-in identity (401).
// Gives the token or the refusal status.
std::expected<std::string, unsigned> authenticate(const Server& server, const HttpRequest& request);

// `response` to a caller `authenticate` refused with `status`: a 401 names the
// scheme its credentials take, "www-authenticate: Bearer" (RFC 9110, section
// 11.6.1), so a client asks for a token instead of starting a sign-in of its own.
HttpResponse refusal(unsigned status, HttpResponse response);

// Answers one request to "/mcp".
asio::awaitable<HttpResponse> endpoint(Server server, HttpRequest request);

}  // namespace desktop_mcp
