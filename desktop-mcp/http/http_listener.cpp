// The gateway's HTTP server; the only source that includes Beast.
#include "desktop-mcp/http/http_listener.hpp"

#include <sys/ioctl.h>

#include <cctype>
#include <iostream>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "common/async/listener.hpp"
#include "common/async/own_user_accept.hpp"
#include "common/async/refusal_report.hpp"
#include "desktop-mcp/http/connection_slots.hpp"
#include "desktop-mcp/http/placeless_waiters.hpp"

namespace desktop_mcp {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto kIdleTimeout = std::chrono::seconds(120);
constexpr auto kWriteTimeout = std::chrono::seconds(30);
constexpr auto kDrainTimeout = std::chrono::seconds(5);
constexpr auto kRefusalDrain = std::chrono::seconds(1);
constexpr std::size_t kFirstRead = 4096;
constexpr auto kAcceptRetry = std::chrono::seconds(1);
// Each reason for refusing a connection is told at once; its repeats within
// this time are summed in one line when it has passed.
constexpr auto kRefusalReportInterval = std::chrono::minutes(1);

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

HttpRequest plain_head(const http::request_header<>& head) {
  HttpRequest request;
  request.method = std::string(head.method_string());
  request.target = std::string(head.target());
  for (const auto& field : head) request.headers.emplace_back(lower(field.name_string()), std::string(field.value()));
  return request;
}

HttpRequest plain_request(http::request<http::string_body>&& message) {
  HttpRequest request = plain_head(message.base());
  request.body = std::move(message.body());
  return request;
}

http::response<http::string_body> beast_response(HttpResponse&& plain, unsigned version, bool keep_alive) {
  http::response<http::string_body> response(static_cast<http::status>(plain.status), version);
  for (auto& [name, value] : plain.headers) response.set(name, value);
  response.body() = std::move(plain.body);
  response.keep_alive(keep_alive);
  response.prepare_payload();
  return response;
}

// Whether an answer goes out without its body: that of a HEAD request, whose
// head still tells the length the body would have.
enum class BodyOut { with_body, head_only };

BodyOut body_out(const http::request_header<>& request) {
  return request.method() == http::verb::head ? BodyOut::head_only : BodyOut::with_body;
}

asio::awaitable<beast::error_code> write_answer(beast::tcp_stream& stream, http::response<http::string_body>& response,
                                                BodyOut out) {
  stream.expires_after(kWriteTimeout);
  http::response_serializer<http::string_body> serializer(response);
  if (out == BodyOut::head_only) {
    auto [written, bytes] = co_await http::async_write_header(stream, serializer, use_tuple);
    (void)bytes;
    co_return written;
  }
  auto [written, bytes] = co_await http::async_write(stream, serializer, use_tuple);
  (void)bytes;
  co_return written;
}

HttpResponse text_answer(unsigned status, std::string text) {
  return HttpResponse{status, {{"content-type", "text/plain; charset=utf-8"}}, std::move(text)};
}

// The answer of a connection that has no place to be served in; its client
// may come again a moment later.
HttpResponse no_place() {
  HttpResponse answer = text_answer(503, "too many connections");
  answer.headers.emplace_back("retry-after", "1");
  return answer;
}

// Fields a request may carry once: two Host lines (RFC 9112 §3.2), or two
// credentials, leave open which one the request means.
bool repeats_a_single_field(const http::request_header<>& head) {
  return head.count(http::field::host) > 1 || head.count(http::field::authorization) > 1;
}

// Answers a request that cannot be served and ends the connection, reading
// what the client still sends so that it sees the answer instead of a reset.
// `draining` is told when the answer is out and only the drain is left.
asio::awaitable<void> refuse_and_close(beast::tcp_stream& stream, HttpResponse answer,
                                       std::chrono::seconds drain = kDrainTimeout, std::function<void()> draining = {},
                                       BodyOut out = BodyOut::with_body) {
  auto response = beast_response(std::move(answer), 11, false);
  if (co_await write_answer(stream, response, out)) co_return;
  if (draining) draining();
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.expires_after(drain);
  char sink[16384];
  for (;;) {
    auto [read, n] = co_await stream.async_read_some(asio::buffer(sink), use_tuple);
    (void)n;
    if (read) break;
  }
}

// Whether a failed read means that the client is gone or stopped sending in
// time (closed, reset, the connection's time up, the read cancelled), rather
// than that what it sent is unreadable.
bool client_gone(const beast::error_code& error) {
  return error == http::error::end_of_stream || error == beast::error::timeout || error == asio::error::eof ||
         error == asio::error::connection_reset || error == asio::error::operation_aborted;
}

// The service's answer; a request whose handling fails with an exception is
// answered 500 (and the failure told on the diagnostics stream) instead of
// leaving its client with a connection closed under it.
asio::awaitable<HttpResponse> answer(const HttpService& service, HttpRequest request) {
  const std::string target = request.target.substr(0, request.target.find('?'));
  std::string failure;
  try {
    co_return co_await service.handle(std::move(request));
  } catch (const std::exception& error) {
    failure = error.what();
  }
  std::cerr << "Ostrelin MCP listener: handling " << target << " failed: " << failure << std::endl;
  co_return text_answer(500, "internal error");
}

// Closes a connection whose place went to a newer one. The request comes
// from whichever thread took the place; it is carried out on the
// connection's strand, where everything else of the connection runs, and only
// while the connection waits for a request to begin or drains after a
// refusal. A connection on which a request began meanwhile finds its place
// gone itself and refuses that request.
class Eviction {
 public:
  explicit Eviction(beast::tcp_stream& stream)
      : executor_(stream.get_executor()), state_(std::make_shared<State>(State{&stream})) {}
  ~Eviction() { state_->stream = nullptr; }
  Eviction(const Eviction&) = delete;
  Eviction& operator=(const Eviction&) = delete;

  ConnectionSlots::MakeRoom request() const {
    return [executor = executor_, state = state_] {
      asio::post(executor, [state] {
        if (state->stream == nullptr || !state->waiting) return;
        beast::error_code ignored;
        state->stream->socket().cancel(ignored);  // ends the read it waits in
      });
    };
  }

  // Whether the connection only waits (for a request to begin, or for its
  // client to stop sending after a refusal), so that its wait may be ended.
  void waiting(bool waiting) const { state_->waiting = waiting; }

 private:
  struct State {
    beast::tcp_stream* stream;
    bool waiting = false;
  };
  asio::any_io_executor executor_;
  std::shared_ptr<State> state_;
};

// How the wait for a request to begin ended.
enum class Wait {
  begun,    // its first bytes are in the buffer
  ended,    // the client closed, or the idle time ran out
  evicted,  // the place went to a newer connection before any byte came
};

// Waits for the first bytes of the connection's next request and adds them
// to `buffer`. Bytes that arrived just as the place went are kept, so that
// their request is refused rather than dropped unanswered.
asio::awaitable<Wait> request_begins(beast::tcp_stream& stream, beast::flat_buffer& buffer, const Eviction& eviction) {
  eviction.waiting(true);
  auto [waited, n] = co_await stream.async_read_some(buffer.prepare(kFirstRead), use_tuple);
  eviction.waiting(false);
  buffer.commit(n);
  if (n == 0 && waited == asio::error::operation_aborted) {
    beast::error_code error;
    const std::size_t ready = stream.socket().available(error);
    if (!error && ready > 0) buffer.commit(stream.socket().read_some(buffer.prepare(ready), error));
    if (buffer.size() == 0) co_return Wait::evicted;
  }
  co_return buffer.size() > 0 ? Wait::begun : Wait::ended;
}

// A placeless connection sent away just as its request came: answered 503
// when the head of its request has arrived whole with what was read, closed
// otherwise. Nothing more of it is waited for.
asio::awaitable<void> refuse_arrived_head(beast::tcp_stream& stream, beast::flat_buffer& buffer) {
  http::request_parser<http::empty_body> parser;
  beast::error_code error;
  parser.put(buffer.data(), error);
  if (error || !parser.is_header_done()) co_return;
  stream.expires_after(kRefusalDrain);
  co_await refuse_and_close(stream, no_place(), kRefusalDrain, {}, body_out(parser.get().base()));
}

// Answers 503 to a connection that holds no place to be served in (one
// beyond the limit, or one whose place went to a newer connection), without
// running its request. Its client may be writing the request at this very
// moment, so the answer waits for the request's head (for its first bytes
// until `first_request_by`, for the rest of the head `head_time`): sent
// before the request, it would not be the answer to it, and the close after
// it would meet the request unread and reset the connection. `buffer` holds
// what has come of the request already. A connection that sends nothing in
// time is closed without an answer, as one that has asked nothing. It counts
// among the `waiters` until it is closed, whatever it has sent: when too many
// wait, the one sent away is closed at once, in whichever wait it is.
asio::awaitable<void> refuse_placeless(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                       std::chrono::steady_clock::time_point first_request_by,
                                       std::chrono::milliseconds head_time, PlacelessWaiters& waiters,
                                       const Eviction& eviction) {
  // A request in `buffer` or still in the socket has begun, whether or not its reader has looked.
  const auto waiter =
      waiters.enter(eviction.request(), [fd = stream.socket().native_handle(), read = buffer.size() > 0] {
        int unread = 0;
        return read || (::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0);
      });
  if (buffer.size() == 0) {
    stream.expires_at(first_request_by);
    if (co_await request_begins(stream, buffer, eviction) != Wait::begun) co_return;
  }
  if (!waiters.begun(*waiter)) {  // sent away as its request came
    co_await refuse_arrived_head(stream, buffer);
    co_return;
  }
  eviction.waiting(true);  // from here on only refused: sending it away ends its reads
  stream.expires_after(head_time);
  http::request_parser<http::empty_body> parser;
  auto [head_read, head_bytes] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
  (void)head_bytes;
  if (client_gone(head_read)) co_return;
  // Whatever else is wrong with the head, there is no place to serve it.
  co_await refuse_and_close(stream, no_place(), kRefusalDrain, {}, body_out(parser.get().base()));
}

// One connection, run on a strand of its own: the stream's timeouts, its
// reads and writes and its eviction never run at the same time.
asio::awaitable<void> session(tcp::socket socket, std::shared_ptr<HttpService> service,
                              std::shared_ptr<ConnectionSlots> slots, std::shared_ptr<PlacelessWaiters> waiters,
                              HttpLimits limits) {
  using State = ConnectionSlots::State;
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  beast::tcp_stream stream(std::move(socket));
  const auto first_request_by = std::chrono::steady_clock::now() + limits.first_request_grace;
  beast::flat_buffer buffer;
  const Eviction eviction(stream);
  const auto place = slots->enter(eviction.request());
  if (!place) {  // one beyond the limit: its request is refused, and it is not kept long
    co_await refuse_placeless(stream, buffer, first_request_by, limits.body_time, *waiters, eviction);
    co_return;
  }
  // Once refused, the connection only drains: its place is the first to go to another.
  const auto refused = [&] {
    eviction.waiting(true);
    slots->set_state(*place, State::refused);
  };
  const auto refuse = [&](HttpResponse answer, BodyOut out = BodyOut::with_body) {
    return refuse_and_close(stream, std::move(answer), kDrainTimeout, refused, out);
  };
  bool answered = false;  // once it has been, the connection is an agent's kept one
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(limits.body_limit);
    stream.expires_after(kIdleTimeout);
    if (buffer.size() == 0) {  // nothing of the next request yet (a pipelined one has begun)
      slots->set_state(*place, answered ? State::kept : State::idle);
      const Wait wait = co_await request_begins(stream, buffer, eviction);
      // A kept connection that has sent nothing gives its place up at once;
      // a new one may be sending its first request, which is still answered.
      if (wait == Wait::ended || (wait == Wait::evicted && answered)) break;
    }
    if (!slots->begin_request(*place)) {  // its place went to a newer connection: the request is not run
      co_await refuse_placeless(stream, buffer, first_request_by, limits.body_time, *waiters, eviction);
      co_return;
    }
    // A request, once begun, comes whole at once or not at all: a client
    // that trickles its head holds a busy place, which nothing else may take.
    stream.expires_after(limits.body_time);
    auto [head_read, head_bytes] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
    (void)head_bytes;
    if (client_gone(head_read)) break;
    if (head_read == http::error::body_limit) {  // a declared length beyond the limit, the head read whole
      // A head that leaves open which request it is goes before its length.
      const auto& head = parser.get().base();
      if (repeats_a_single_field(head)) {
        co_await refuse(text_answer(400, "bad request"), body_out(head));
      } else {
        co_await refuse(text_answer(413, "request body too large"), body_out(head));
      }
      co_return;
    }
    if (head_read) {
      if (parser.got_some()) co_await refuse(text_answer(400, "bad request"));
      co_return;
    }
    const BodyOut out = body_out(parser.get().base());
    if (repeats_a_single_field(parser.get().base())) {
      co_await refuse(text_answer(400, "bad request"), out);
      co_return;
    }
    if (auto refusal = service->admit(plain_head(parser.get().base()))) {
      co_await refuse(std::move(*refusal), out);
      co_return;
    }
    // A declared body comes at once or not at all: a client that trickles
    // it holds a busy place, which nothing else may take.
    stream.expires_after(limits.body_time);
    auto [read, bytes] = co_await http::async_read(stream, buffer, parser, use_tuple);
    (void)bytes;
    if (read == beast::error::timeout) co_return;
    if (read == http::error::body_limit) {
      co_await refuse(text_answer(413, "request body too large"), out);
      co_return;
    }
    if (read) {
      co_await refuse(text_answer(400, "bad request"), out);
      co_return;
    }
    auto message = parser.release();
    const unsigned version = message.version();
    const bool keep_alive = message.keep_alive();
    stream.expires_never();
    auto response = beast_response(co_await answer(*service, plain_request(std::move(message))), version, keep_alive);
    if (co_await write_answer(stream, response, out) || !keep_alive) break;
    answered = true;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

void report_failure(const std::exception_ptr& failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    std::cerr << "Ostrelin MCP listener: a connection ended on a failure: " << error.what() << std::endl;
  }
}

// Accepts for as long as the listener is open. A failure to accept one
// connection is told once and waited out; it never ends the listener. A
// connection of another user is closed unread as it comes. Runs on a strand
// of its own, where the refusals are counted.
asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<HttpService> service, HttpLimits limits) {
  auto slots = std::make_shared<ConnectionSlots>(limits.max_connections);
  auto waiters = std::make_shared<PlacelessWaiters>(limits.max_placeless_waiting);
  const auto executor = acceptor.get_executor();
  common::net::RefusalReport refusals(co_await asio::this_coro::executor, std::string(kListenerDiagnostic),
                                      kRefusalReportInterval);
  common::net::OwnUserAccept accepting(acceptor, [&refusals](const std::string& reason) { refusals.refused(reason); });
  boost::system::error_code last_failure;
  for (;;) {
    const auto strand = asio::make_strand(executor);
    auto socket = co_await accepting.next(strand);
    if (!socket) {
      if (!acceptor.is_open() || socket.error() == asio::error::operation_aborted) {
        common::net::report_line(kListenerDiagnostic, socket.error().message());
        co_return;
      }
      if (socket.error() != last_failure) common::net::report_line(kListenerDiagnostic, socket.error().message());
      last_failure = socket.error();
      asio::steady_timer pause(executor, kAcceptRetry);
      co_await pause.async_wait(use_tuple);
      continue;
    }
    last_failure = {};
    asio::co_spawn(strand, session(std::move(*socket), service, slots, waiters, limits), report_failure);
  }
}

}  // namespace

void serve_http(tcp::acceptor acceptor, HttpService service, HttpLimits limits) {
  auto executor = asio::make_strand(acceptor.get_executor());
  asio::co_spawn(executor, accept_loop(std::move(acceptor), std::make_shared<HttpService>(std::move(service)), limits),
                 asio::detached);
}

}  // namespace desktop_mcp
