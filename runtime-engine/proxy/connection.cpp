#include "runtime-engine/proxy/connection.hpp"

#include "runtime-engine/proxy/chunked_body.hpp"
#include "runtime-engine/proxy/hang_up.hpp"
#include "runtime-engine/proxy/relay.hpp"
#include "runtime-engine/proxy/socket_counts.hpp"

#include <array>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

namespace runtime_engine::proxy {

void Connection::tunnel_opened() {
  phase = Phase::tunnel;
  read_before_tunnel = bytes_read(browser.socket().native_handle());
}

namespace {

using namespace boost::asio::experimental::awaitable_operators;

constexpr std::string_view kBadGateway = "HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kBadRequest = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kUnavailable =
    "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kEstablished = "HTTP/1.1 200 Connection Established\r\n\r\n";
// How long a closed exchange waits for the browser to close its side, so that
// unread bytes never turn the close into a reset that could cut the answer.
constexpr auto kLinger = std::chrono::seconds(5);

void throw_if(const error_code& ec) {
  if (ec) throw boost::system::system_error(ec);
}

asio::awaitable<Result<void>> send(ByteStream& to, std::string_view bytes) {
  if (bytes.empty()) co_return Result<void>{};
  auto [ec, n] = co_await to.write_all(asio::buffer(bytes));
  if (ec) co_return std::unexpected(io_failure(ec));
  co_return Result<void>{};
}

// Sends a request's head upstream, unless its browser has left by now (a
// leaving whose watch has not woken yet): then nothing goes.
asio::awaitable<Result<void>> send_request(Connection& connection, std::string_view head) {
  if (peer_hung_up(connection.browser.socket())) {
    connection.abandon();
    co_return std::unexpected(Failure("browser left"));
  }
  co_return co_await send(*connection.upstream, head);
}

asio::awaitable<void> pump(ByteStream& from, ByteStream& to, BytesTaken taken = {}) {
  co_await copy_stream(from, to, kUnlimited, AtSourceEnd::shut_down_destination, std::move(taken));
}

// The browser's side of a tunnel; its bytes may be requests.
asio::awaitable<void> pump_from_browser(Connection& connection) {
  auto& traffic = connection.traffic;
  co_await pump(connection.browser, *connection.upstream,
                [&traffic](std::string_view seen, std::uint64_t count) { traffic.from_browser(seen, count); });
  traffic.browser_ended();
}

// The site's side of a tunnel; its bytes may answer them.
asio::awaitable<void> pump_to_browser(Connection& connection) {
  auto& traffic = connection.traffic;
  co_await pump(*connection.upstream, connection.browser,
                [&traffic](std::string_view seen, std::uint64_t count) { traffic.from_site(seen, count); });
}

// An open tunnel: both directions until both have ended; the first error
// ends both.
asio::awaitable<Result<void>> tunnel(Connection& connection) {
  try {
    co_await (pump_from_browser(connection) && pump_to_browser(connection));
  } catch (const boost::system::system_error& error) {
    co_return std::unexpected(io_failure(error.code()));
  }
  co_return Result<void>{};
}

asio::awaitable<void> wait_forever() {
  asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  co_await timer.async_wait(asio::use_awaitable);
}

// The rest of a chunked body, up to its end: what the browser sends after it
// is a request of its own, which never goes to this upstream (it was asked to
// close after this one). Bytes that break the chunked framing never go on:
// a reader that framed them otherwise would take what follows (the
// browser's next request, with its cookies) for a request to this site.
asio::awaitable<void> forward_chunks(Connection& connection, ChunkedBodyEnd chunks) {
  std::array<char, 16 * 1024> buffer;
  for (;;) {
    auto [read_error, n] = co_await connection.browser.read_some(asio::buffer(buffer));
    throw_if(read_error);  // the browser's end within the body included
    const auto end = chunks.feed(std::string_view(buffer.data(), n));
    if (chunks.broken()) {
      connection.unreadable_body = true;
      throw std::runtime_error("chunked body framing is unreadable");
    }
    auto [write_error, written] = co_await connection.upstream->write_all(asio::buffer(buffer.data(), end.value_or(n)));
    throw_if(write_error);
    if (end) co_return;
  }
}

// The browser's side of a single request: the rest of its body, then nothing
// more is forwarded. Never completes on its own; the answer ends the exchange.
asio::awaitable<void> forward_body(Connection& connection, BodyLength length, std::uint64_t remaining,
                                   ChunkedBodyEnd chunks) {
  try {
    if (length.kind == BodyLength::Kind::chunked) {
      if (!chunks.ended()) co_await forward_chunks(connection, chunks);
    } else if (co_await copy_stream(connection.browser, *connection.upstream, remaining,
                                    AtSourceEnd::leave_destination) < remaining) {
      throw boost::system::system_error(asio::error::eof);  // the browser ended within the body
    }
  } catch (const boost::system::system_error&) {
    // The answer cannot reach a browser that failed; end the upstream side too.
    connection.upstream->close();
    throw;
  }
  co_await wait_forever();
}

// The upstream's answer to a plain request: interim (1xx) heads pass as they
// are; the final head is told that the connection closes after it, so that
// the browser sends its next request on a new connection; the rest is copied
// until the upstream closes. Only the final head begins the answer: after
// interim heads alone the browser can still be given the 502.
asio::awaitable<void> relay_answer(Connection& connection) {
  std::string received;
  for (;;) {
    auto head = co_await read_headers(*connection.upstream, std::move(received));
    if (!head) throw std::runtime_error(head.error());
    std::size_t end = *header_end(*head);
    std::string_view head_text = std::string_view(*head).substr(0, end);
    const bool interim = is_interim(head_text);
    std::string out = interim ? std::string(head_text) : closing_head(head_text, HopHeaders::answer);
    received = head->substr(end);
    if (!interim) {
      out += received;
      connection.answering = true;
    }
    auto [ec, n] = co_await connection.browser.write_all(asio::buffer(out));
    throw_if(ec);
    if (!interim) break;
  }
  co_await pump(*connection.upstream, connection.browser);
  // Marked here, where the browser's side has just been ended, not once the
  // exchange has wound up: a browser that read the whole answer may open its
  // next connection before then, and at the ceiling this one gives way to it.
  connection.phase = Connection::Phase::answered;
}

// Reads and drops what the browser still sends until it closes, for at most
// `kLinger`.
asio::awaitable<void> linger(Connection& connection) {
  auto drain = [&]() -> asio::awaitable<void> {
    std::array<char, 1024> buffer;
    for (;;) {
      auto [ec, n] = co_await connection.browser.read_some(asio::buffer(buffer));
      if (ec) co_return;
    }
  };
  asio::steady_timer timer(co_await asio::this_coro::executor, kLinger);
  try {
    co_await (drain() || timer.async_wait(asio::use_awaitable));
  } catch (const boost::system::system_error&) {
  }
}

// Whether the head is a plain request whose body framing a server must refuse
// (`body_length` fails), or whose chunked body breaks its framing in the
// bytes read with the head: such a request is answered 400 and goes nowhere,
// as a receiver that framed it otherwise would take part of it for a request
// of its own.
bool badly_framed(std::string_view received) {
  const auto end = header_end(received);
  const auto line = request_line(received);
  if (!end || !line || is_connect(line->method)) return false;
  const auto length = body_length(received.substr(0, *end));
  if (!length) return true;
  if (length->kind != BodyLength::Kind::chunked) return false;
  ChunkedBodyEnd chunks;
  chunks.feed(received.substr(*end));
  return chunks.broken();
}

// Answers the browser with `reply` and closes: the browser gets the whole
// answer and the end of the connection before whatever it still sends is
// dropped. A reply that cannot be written changes nothing.
asio::awaitable<void> answer_and_close(Connection& connection, std::string_view reply) {
  auto sent = co_await send(connection.browser, reply);
  if (!sent) co_return;
  connection.phase = Connection::Phase::answered;
  connection.browser.shutdown_send();
  co_await linger(connection);
}

// One side of an exchange run to its end; what it throws is its failure.
asio::awaitable<Result<void>> outcome_of(asio::awaitable<void> side) {
  try {
    co_await std::move(side);
  } catch (const boost::system::system_error& error) {
    co_return std::unexpected(io_failure(error.code()));
  } catch (const std::runtime_error& error) {
    co_return std::unexpected(Failure(error.what()));
  }
  co_return Result<void>{};
}

// One plain request on its own connection: the rewritten head (which asks the
// receiver to close after answering) and exactly the request's body go
// upstream; the answer, marked as the last on its connection, is relayed
// until the upstream closes, and then the browser's connection is to close
// too. A later request of the browser therefore always opens a new connection
// and is routed and authorised by itself. Whichever side fails first ends the
// exchange at once: the upstream connection closes with it.
asio::awaitable<Result<void>> single_request(Connection& connection, std::string head, std::string_view early_body) {
  auto length = body_length(head);
  if (!length) co_return std::unexpected(std::move(length).error());
  std::uint64_t remaining = 0;
  ChunkedBodyEnd chunks;
  if (length->kind == BodyLength::Kind::fixed) {
    std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(length->bytes, early_body.size()));
    head.append(early_body.substr(0, now));
    remaining = length->bytes - now;
  } else if (length->kind == BodyLength::Kind::chunked) {
    head.append(early_body.substr(0, chunks.feed(early_body).value_or(early_body.size())));
  }
  if (auto sent = co_await send_request(connection, head); !sent) co_return sent;
  // Each side gives its outcome rather than throwing it: `||` ends with the
  // first side that completes without an exception, so a failed answer would
  // otherwise wait for the browser's side, which never ends by itself.
  auto ended = co_await (outcome_of(forward_body(connection, *length, remaining, chunks)) ||
                         outcome_of(relay_answer(connection)));
  Result<void> outcome;
  if (ended.index() == 0) {
    outcome = std::move(std::get<0>(ended));
  } else {
    outcome = std::move(std::get<1>(ended));
  }
  if (!outcome) {
    connection.upstream->close();
    co_return outcome;
  }
  co_return Result<void>{};
}

// Where a request stands once the upstream has taken it.
enum class Way { answered, tunnel_open };

Result<Way> then(Result<void> done, Way way) {
  if (!done) return std::unexpected(std::move(done).error());
  return way;
}

// A CONNECT through an HTTP proxy: the head goes up, and the request is under
// way until the first bytes of that proxy's answer have reached the browser
// (the rest comes through the tunnel, and the bytes the browser sends
// meanwhile wait unread until then). Read, not only awaited: over TLS the
// socket also turns readable for records that carry no answer.
asio::awaitable<Result<void>> ask_for_tunnel(Connection& connection, std::string_view head) {
  if (auto sent = co_await send_request(connection, head); !sent) co_return sent;
  std::string answer(kHeadRead, '\0');
  auto [ec, n] = co_await connection.upstream->read_some(asio::buffer(answer));
  if (ec) co_return std::unexpected(io_failure(ec));
  auto sent = co_await send(connection.browser, std::string_view(answer).substr(0, n));
  if (sent) connection.tunnel_opened();
  co_return sent;
}

asio::awaitable<Result<void>> attach(Connection& connection, Result<ByteStream> stream) {
  if (!stream) co_return std::unexpected(std::move(stream).error());
  connection.upstream.emplace(std::move(*stream));
  if (connection.closed) {
    connection.upstream->close();
    co_return std::unexpected(Failure("gateway closed"));
  }
  co_return Result<void>{};
}

asio::awaitable<Result<Way>> relay_http_proxy(Connection& connection, const Upstream& upstream, std::string head) {
  if (auto attached = co_await attach(connection, co_await connect_http_upstream(upstream)); !attached) {
    co_return std::unexpected(std::move(attached).error());
  }
  auto line = request_line(head);
  auto end = header_end(head);
  if (line && end && !is_connect(line->method)) {
    std::string forwarded = closing_head(std::string_view(head).substr(0, *end), HopHeaders::request);
    if (upstream.credentials) add_proxy_authorization(forwarded, *upstream.credentials);
    co_return then(co_await single_request(connection, std::move(forwarded), std::string_view(head).substr(*end)),
                   Way::answered);
  }
  // A tunnel: the proxy reads only its head, whose lines for the browser's
  // own connection (its keep-alive, its proxy credentials) are not the
  // proxy's; the bytes after it are the browser's and go on unread.
  if (end) {
    const auto early = std::string_view(head).substr(*end);
    connection.traffic.from_browser(early, early.size());
    head = without_hop_headers(std::string_view(head).substr(0, *end), HopHeaders::request) + head.substr(*end);
  }
  if (upstream.credentials) add_proxy_authorization(head, *upstream.credentials);
  co_return then(co_await ask_for_tunnel(connection, head), Way::tunnel_open);
}

asio::awaitable<Result<void>> open_socks_tunnel(Connection& connection, const Upstream& upstream,
                                                const Destination& destination) {
  auto socket = co_await connect_tcp(upstream.host, upstream.port);
  if (!socket) co_return std::unexpected(std::move(socket).error());
  if (auto attached = co_await attach(connection, ByteStream(std::move(*socket))); !attached) co_return attached;
  co_return co_await socks_connect(connection.upstream->socket(), upstream, destination.host, destination.port);
}

asio::awaitable<Result<Way>> relay_socks_proxy(Connection& connection, const Upstream& upstream,
                                               const std::string& head) {
  auto end = header_end(head);
  if (!end) co_return std::unexpected(Failure("incomplete request"));
  std::string_view header_text = std::string_view(head).substr(0, *end);
  std::string_view early_body = std::string_view(head).substr(*end);
  if (!is_utf8(header_text)) co_return std::unexpected(Failure("request headers are not UTF-8"));
  auto line = request_line(header_text);
  if (!line) co_return std::unexpected(Failure("request line is missing"));

  if (is_connect(line->method)) {
    auto destination = split_authority(line->target, 443);
    if (!destination) co_return std::unexpected(std::move(destination).error());
    if (auto opened = co_await open_socks_tunnel(connection, upstream, *destination); !opened) {
      co_return std::unexpected(std::move(opened).error());
    }
    if (auto sent = co_await send(connection.browser, kEstablished); !sent) co_return std::unexpected(sent.error());
    connection.traffic.from_browser(early_body, early_body.size());
    // An open tunnel from the browser's view from here on, though its relay
    // starts a moment later: at the ceiling it is judged as one.
    connection.tunnel_opened();
    co_return then(co_await send(*connection.upstream, early_body), Way::tunnel_open);
  }

  auto origin = absolute_target(line->target);
  if (!origin) co_return std::unexpected(std::move(origin).error());
  std::string new_line = std::string(line->method) + " " + origin->target + " " + std::string(line->version);
  std::string forwarded = closing_head(header_text, HopHeaders::request, new_line);
  if (auto opened = co_await open_socks_tunnel(connection, upstream, origin->destination); !opened) {
    co_return std::unexpected(std::move(opened).error());
  }
  co_return then(co_await single_request(connection, std::move(forwarded), early_body), Way::answered);
}

// The browser's leaving: the end of its sending side or a reset. Its
// connection closes at once, the upstream's is cut off.
asio::awaitable<void> browser_leaves(Connection& connection) {
  co_await peer_hang_up(connection.browser.socket());
  connection.abandon();
}

// `work` (the way upstream, the request and its answer), given up when the
// browser leaves first: nobody would read its answer or a 502.
asio::awaitable<Result<Way>> unless_browser_leaves(Connection& connection, asio::awaitable<Result<Way>> work) {
  auto ended = co_await (std::move(work) || browser_leaves(connection));
  if (ended.index() == 1) co_return std::unexpected(Failure("browser left"));
  co_return std::get<0>(std::move(ended));
}

// The request through the upstream, then the open tunnel, or the wait for
// the browser to close its answered connection.
asio::awaitable<Result<void>> relay(Connection& connection, const Upstream& upstream, std::string head) {
  // The relay is chosen by if/else, not ?:: GCC 12 destroys the result of a ?:
  // twice inside a co_await expression (CONTRIBUTING.md).
  Result<Way> way;
  if (upstream.kind == UpstreamKind::socks5) {
    way = co_await unless_browser_leaves(connection, relay_socks_proxy(connection, upstream, head));
  } else {
    way = co_await unless_browser_leaves(connection, relay_http_proxy(connection, upstream, std::move(head)));
  }
  if (!way) co_return std::unexpected(std::move(way).error());
  if (*way == Way::tunnel_open) co_return co_await tunnel(connection);
  co_await linger(connection);
  co_return Result<void>{};
}

// The head's first bytes when the browser has sent them already (it writes
// its request right after connecting): none when a read would wait, else the
// bytes or the failure of that one read. The socket stays non-blocking; every
// later operation on it is asynchronous.
std::optional<Result<std::string>> head_already_sent(tcp::socket& socket) {
  error_code ec;
  socket.non_blocking(true, ec);
  if (ec) return std::nullopt;
  std::string bytes(kHeadRead, '\0');
  const std::size_t n = socket.read_some(asio::buffer(bytes), ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again || ec == asio::error::interrupted)
    return std::nullopt;
  if (ec) return Result<std::string>(std::unexpected(io_failure(ec)));
  bytes.resize(n);
  return Result<std::string>(std::move(bytes));
}

// The head's bytes from the browser's first byte on: from then on a request
// is under way on the connection.
asio::awaitable<Result<std::string>> head_from_first_byte(Connection& connection, std::string received) {
  if (received.empty()) {
    auto [ec] = co_await connection.browser.socket().async_wait(tcp::socket::wait_read, use_tuple);
    if (ec) co_return std::unexpected(io_failure(ec));
  }
  connection.phase = Connection::Phase::in_exchange;
  co_return co_await read_headers(connection.browser, std::move(received));
}

// The connection's first request head, or nothing once `limit` has passed.
// A whole head that has already arrived is taken without arming the timer.
asio::awaitable<std::optional<Result<std::string>>> first_head(Connection& connection,
                                                               std::chrono::milliseconds limit) {
  std::string received;
  if (auto early = head_already_sent(connection.browser.socket())) {
    connection.phase = Connection::Phase::in_exchange;
    if (!*early || header_end(**early)) co_return std::move(*early);
    received = std::move(**early);
  }
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto reading = head_from_first_byte(connection, std::move(received));
  auto expiry = timer.async_wait(asio::as_tuple(asio::use_awaitable));
  auto outcome = co_await (std::move(reading) || std::move(expiry));
  if (outcome.index() == 1) co_return std::nullopt;
  co_return std::get<0>(std::move(outcome));
}

}  // namespace

asio::awaitable<void> serve(std::shared_ptr<Connection> connection, std::shared_ptr<const Upstream> upstream,
                            std::chrono::milliseconds head_limit) {
  auto received = co_await first_head(*connection, head_limit);
  if (received && *received) {
    auto& head = *received;
    Result<void> relayed;
    if (badly_framed(*head)) {
      co_await answer_and_close(*connection, kBadRequest);
    } else {
      relayed = co_await relay(*connection, *upstream, std::move(*head));
    }
    // The 502 only where the browser has no byte of an answer yet: after
    // one, it could only be taken for part of that answer.
    if (!relayed && !connection->closed && !connection->answering) {
      if (connection->upstream) connection->upstream->close();
      co_await answer_and_close(*connection, connection->unreadable_body ? kBadRequest : kBadGateway);
    }
  }
  connection->close();
}

asio::awaitable<void> refuse(std::shared_ptr<Connection> connection) {
  co_await answer_and_close(*connection, kUnavailable);
  connection->close();
}

}  // namespace runtime_engine::proxy
