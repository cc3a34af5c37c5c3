// The gateway's HTTP server; the only source that includes Beast.
#include "desktop-mcp/http/http_listener.hpp"

#include <cctype>
#include <iostream>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace desktop_mcp {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto kIdleTimeout = std::chrono::seconds(120);
constexpr auto kWriteTimeout = std::chrono::seconds(30);
constexpr auto kDrainTimeout = std::chrono::seconds(5);
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

HttpRequest plain_request(http::request<http::string_body>&& message) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message.base()) {
    request.headers.emplace_back(lower(field.name_string()), std::string(field.value()));
  }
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
asio::awaitable<void> refuse_and_close(beast::tcp_stream& stream, HttpResponse answer) {
  auto response = beast_response(std::move(answer), 11, false);
  stream.expires_after(kWriteTimeout);
  auto [written, bytes] = co_await http::async_write(stream, response, use_tuple);
  (void)bytes;
  if (written) co_return;
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.expires_after(kDrainTimeout);
  char sink[16384];
  for (;;) {
    auto [read, n] = co_await stream.async_read_some(asio::buffer(sink), use_tuple);
    (void)n;
    if (read) break;
  }
}

asio::awaitable<void> session(tcp::socket socket, HttpHandler handler, std::size_t body_limit) {
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(body_limit);
    stream.expires_after(kIdleTimeout);
    auto [read, bytes] = co_await http::async_read(stream, buffer, parser, use_tuple);
    (void)bytes;
    if (read == http::error::body_limit) {
      co_await refuse_and_close(stream, text_answer(413, "request body too large"));
      co_return;
    }
    if (read == http::error::end_of_stream || read == beast::error::timeout || read == asio::error::eof ||
        read == asio::error::connection_reset || read == asio::error::operation_aborted) {
      break;
    }
    if (read) {
      if (parser.got_some()) co_await refuse_and_close(stream, text_answer(400, "bad request"));
      co_return;
    }
    auto message = parser.release();
    const unsigned version = message.version();
    const bool keep_alive = message.keep_alive();
    stream.expires_never();
    auto response = beast_response(co_await handler(plain_request(std::move(message))), version, keep_alive);
    stream.expires_after(kWriteTimeout);
    auto [written, sent] = co_await http::async_write(stream, response, use_tuple);
    (void)sent;
    if (written || !keep_alive) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

bool transient(const beast::error_code& error) {
  return error == asio::error::connection_aborted || error == asio::error::no_descriptors ||
         error == asio::error::no_buffer_space || error == asio::error::no_memory ||
         error == boost::system::errc::too_many_files_open_in_system;
}

asio::awaitable<void> accept_loop(tcp::acceptor acceptor, HttpHandler handler, std::size_t body_limit) {
  for (;;) {
    auto [error, socket] = co_await acceptor.async_accept(use_tuple);
    if (error) {
      if (transient(error)) {
        asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(100));
        co_await pause.async_wait(use_tuple);
        continue;
      }
      std::cerr << "Ostrelin MCP listener: " << error.message() << std::endl;
      co_return;
    }
    asio::co_spawn(acceptor.get_executor(), session(std::move(socket), handler, body_limit), asio::detached);
  }
}

}  // namespace

void serve_http(tcp::acceptor acceptor, HttpHandler handler, std::size_t body_limit) {
  auto executor = acceptor.get_executor();
  asio::co_spawn(executor, accept_loop(std::move(acceptor), std::move(handler), body_limit), asio::detached);
}

}  // namespace desktop_mcp
