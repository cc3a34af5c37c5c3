// The gateway's HTTP server; the only source that includes Beast.
#include "desktop-mcp/http/http_listener.hpp"

#include <cctype>
#include <iostream>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "common/async/listener.hpp"
#include "desktop-mcp/http/connection_slots.hpp"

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
constexpr auto kAcceptRetry = std::chrono::seconds(1);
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

HttpResponse text_answer(unsigned status, std::string text) {
  return HttpResponse{status, {{"content-type", "text/plain; charset=utf-8"}}, std::move(text)};
}

// Answers a request that cannot be served and ends the connection, reading
// what the client still sends so that it sees the answer instead of a reset.
// `draining` is told when the answer is out and only the drain is left.
asio::awaitable<void> refuse_and_close(beast::tcp_stream& stream, HttpResponse answer,
                                       std::chrono::seconds drain = kDrainTimeout,
                                       std::function<void()> draining = {}) {
  auto response = beast_response(std::move(answer), 11, false);
  stream.expires_after(kWriteTimeout);
  auto [written, bytes] = co_await http::async_write(stream, response, use_tuple);
  (void)bytes;
  if (written) co_return;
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
// while the connection's stream still stands.
class Eviction {
 public:
  explicit Eviction(beast::tcp_stream& stream)
      : executor_(stream.get_executor()), stream_(std::make_shared<beast::tcp_stream*>(&stream)) {}
  ~Eviction() { *stream_ = nullptr; }
  Eviction(const Eviction&) = delete;
  Eviction& operator=(const Eviction&) = delete;

  ConnectionSlots::MakeRoom request() const {
    return [executor = executor_, stream = stream_] {
      asio::post(executor, [stream] {
        if (*stream == nullptr) return;
        beast::error_code ignored;
        // Ends the read it waits in; the session then closes the socket.
        (*stream)->socket().shutdown(tcp::socket::shutdown_both, ignored);
      });
    };
  }

 private:
  asio::any_io_executor executor_;
  std::shared_ptr<beast::tcp_stream*> stream_;
};

// One connection, run on a strand of its own: the stream's timeouts, its
// reads and writes and its eviction never run at the same time.
asio::awaitable<void> session(tcp::socket socket, std::shared_ptr<HttpService> service,
                              std::shared_ptr<ConnectionSlots> slots, HttpLimits limits) {
  using State = ConnectionSlots::State;
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  beast::tcp_stream stream(std::move(socket));
  const Eviction eviction(stream);
  const auto place = slots->enter(eviction.request());
  if (!place) {  // one beyond the limit: told so, and not kept long
    co_await refuse_and_close(stream, text_answer(503, "too many connections"), kRefusalDrain);
    co_return;
  }
  // Once refused, the connection only drains: its place is the first to go to another.
  const auto refused = [&] { slots->set_state(*place, State::refused); };
  const auto refuse = [&](HttpResponse answer) {
    return refuse_and_close(stream, std::move(answer), kDrainTimeout, refused);
  };
  beast::flat_buffer buffer;
  bool answered = false;  // once it has been, the connection is an agent's kept one
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(limits.body_limit);
    stream.expires_after(kIdleTimeout);
    slots->set_state(*place, answered ? State::kept : State::idle);
    auto [head_read, head_bytes] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
    slots->set_state(*place, State::busy);
    (void)head_bytes;
    if (head_read == http::error::end_of_stream || head_read == beast::error::timeout ||
        head_read == asio::error::eof || head_read == asio::error::connection_reset ||
        head_read == asio::error::operation_aborted) {
      break;
    }
    if (head_read == http::error::body_limit) {  // a declared length beyond the limit
      co_await refuse(text_answer(413, "request body too large"));
      co_return;
    }
    if (head_read) {
      if (parser.got_some()) co_await refuse(text_answer(400, "bad request"));
      co_return;
    }
    if (auto refusal = service->admit(plain_head(parser.get().base()))) {
      co_await refuse(std::move(*refusal));
      co_return;
    }
    // A declared body comes at once or not at all: a client that trickles
    // it holds a busy place, which nothing else may take.
    stream.expires_after(limits.body_time);
    auto [read, bytes] = co_await http::async_read(stream, buffer, parser, use_tuple);
    (void)bytes;
    if (read == beast::error::timeout) co_return;
    if (read == http::error::body_limit) {
      co_await refuse(text_answer(413, "request body too large"));
      co_return;
    }
    if (read) {
      co_await refuse(text_answer(400, "bad request"));
      co_return;
    }
    auto message = parser.release();
    const unsigned version = message.version();
    const bool keep_alive = message.keep_alive();
    stream.expires_never();
    auto response = beast_response(co_await answer(*service, plain_request(std::move(message))), version, keep_alive);
    stream.expires_after(kWriteTimeout);
    auto [written, sent] = co_await http::async_write(stream, response, use_tuple);
    (void)sent;
    if (written || !keep_alive) break;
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
// connection is told once and waited out; it never ends the listener.
asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<HttpService> service, HttpLimits limits) {
  auto slots = std::make_shared<ConnectionSlots>(limits.max_connections);
  const auto executor = acceptor.get_executor();
  boost::system::error_code last_failure;
  for (;;) {
    const auto strand = asio::make_strand(executor);
    auto socket = co_await common::net::accept(acceptor, strand);
    if (!socket) {
      if (!acceptor.is_open() || socket.error() == asio::error::operation_aborted) {
        std::cerr << "Ostrelin MCP listener: " << socket.error().message() << std::endl;
        co_return;
      }
      if (socket.error() != last_failure)
        std::cerr << "Ostrelin MCP listener: " << socket.error().message() << std::endl;
      last_failure = socket.error();
      asio::steady_timer pause(executor, kAcceptRetry);
      co_await pause.async_wait(use_tuple);
      continue;
    }
    last_failure = {};
    asio::co_spawn(strand, session(std::move(*socket), service, slots, limits), report_failure);
  }
}

}  // namespace

void serve_http(tcp::acceptor acceptor, HttpService service, HttpLimits limits) {
  auto executor = acceptor.get_executor();
  asio::co_spawn(executor, accept_loop(std::move(acceptor), std::make_shared<HttpService>(std::move(service)), limits),
                 asio::detached);
}

}  // namespace desktop_mcp
