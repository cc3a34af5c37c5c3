// Serves HTTP/1.x on an already bound and listening acceptor: keep-alive,
// request bodies read whole up to `body_limit` bytes (413 beyond, 400 for an
// unreadable request), each request answered by `handler`.
#pragma once

#include <cstddef>

#include <boost/asio/ip/tcp.hpp>

#include "desktop-mcp/http/http_types.hpp"

namespace desktop_mcp {

// Spawns the accept loop on the acceptor's executor. If accepting ends with
// an error, one line "Ostrelin MCP listener: <error>" goes to standard error.
void serve_http(boost::asio::ip::tcp::acceptor acceptor, HttpHandler handler, std::size_t body_limit);

}  // namespace desktop_mcp
