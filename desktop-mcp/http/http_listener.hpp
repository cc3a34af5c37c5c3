// Serves HTTP/1.x on an already bound and listening acceptor: keep-alive,
// each request's head looked at before its body is read, request bodies read
// whole up to `body_limit` bytes (413 beyond, 400 for an unreadable request
// or one with two Host or two Authorization lines; a body that has not
// arrived within `body_time` ends its connection), each admitted request
// answered by `handle` (500 "internal error" when it throws, with a line on
// standard error), a HEAD request without the body. At most
// `max_connections` are served at once (see ConnectionSlots); a connection
// beyond them, and a request that begins on a connection whose place went to
// a newer one, are answered 503 "too many connections" with "retry-after"
// and closed, and no such request is run. That answer goes out once the
// request's head has been read, never before the request: a connection that
// has sent nothing is closed without one only when it was kept after an
// answer, or when it stays silent for a short grace after it was accepted.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "desktop-mcp/http/http_types.hpp"

namespace desktop_mcp {

// The prefix of the gateway's diagnostic lines on standard error.
inline constexpr std::string_view kListenerDiagnostic = "Ostrelin MCP listener: ";

struct HttpService {
  // Given a request's head (its body still unread and empty): an answer
  // refuses the request without reading the body, and the connection closes.
  std::function<std::optional<HttpResponse>(const HttpRequest& head)> admit;
  HttpHandler handle;
};

struct HttpLimits {
  std::size_t body_limit = 524'288;
  // How long a declared body may take to arrive once its head has.
  std::chrono::milliseconds body_time = std::chrono::seconds(10);
  std::size_t max_connections = 512;
  // How long after it was accepted a connection may take to begin its first
  // request and still be answered when it holds no place to be served in:
  // its client writes the request as soon as the connection is open, but
  // on a starved machine that may come seconds after the handshake.
  std::chrono::milliseconds first_request_grace = std::chrono::seconds(10);
  // How many such connections may be held at once, from when their handling
  // begins until they are closed or sent away (their grace, their head, their
  // answer; one just accepted, or sent away and not yet closed, is held a
  // moment beyond it); beyond it the one silent longest is sent away, or when
  // none is silent, the one whose request began first. An agent's two
  // thousand calls at once wait well within it; a flood of sockets, silent or
  // each with a byte of a request, does not hold a descriptor each.
  std::size_t max_placeless_waiting = 4'096;
};

// Spawns the accept loop on a strand of the acceptor's executor; each
// connection runs on a strand of its own. Connections are taken by the
// program's one accept policy (common::net::OwnUserAccept): another user's is
// closed unread as it comes, its reason told on standard error
// ("Ostrelin MCP listener: connection of another user (uid N)") and its
// repeats summed once a minute. A failed accept is told on standard error
// once ("Ostrelin MCP listener: <error>") and waited out; accepting ends only
// when the acceptor is closed.
void serve_http(boost::asio::ip::tcp::acceptor acceptor, HttpService service, HttpLimits limits);

}  // namespace desktop_mcp
