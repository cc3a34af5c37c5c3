// What an upstream proxy answers, as the gateway reads it. The first input
// byte picks the upstream: SOCKS5 without or with credentials (the method
// choice, the login verdict and the connect reply with its bound address), or
// an HTTP proxy (its answer head to CONNECT, or to a plain request with
// interim heads before the final one).
#include <cstdint>
#include <exception>
#include <string_view>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "fuzz/peer_bytes.hpp"
#include "runtime-engine/proxy/head.hpp"
#include "runtime-engine/proxy/upstream.hpp"

namespace {

namespace asio = boost::asio;
namespace proxy = runtime_engine::proxy;

asio::awaitable<void> socks(asio::ip::tcp::socket& socket, bool credentials, const char* host) {
  proxy::Upstream upstream;
  upstream.host = "127.0.0.1";
  upstream.port = 1080;
  upstream.kind = proxy::UpstreamKind::socks5;
  if (credentials) upstream.credentials = proxy::Credentials{"user", "password"};
  (void)co_await proxy::socks_connect(socket, upstream, host, 443);
}

// The plain request's answer: interim heads pass, the final one is rewritten.
asio::awaitable<void> http_answer(asio::ip::tcp::socket& socket) {
  proxy::ByteStream upstream(std::move(socket));
  std::string received;
  for (;;) {
    auto head = co_await proxy::read_headers(upstream, std::move(received));
    if (!head) co_return;
    const std::size_t end = *proxy::header_end(*head);
    const std::string_view head_text = std::string_view(*head).substr(0, end);
    (void)proxy::grants_tunnel(head_text);
    const bool interim = proxy::is_interim(head_text);
    received = head->substr(end);
    if (!interim) {
      (void)proxy::closing_head(head_text, proxy::HopHeaders::answer);
      co_return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > fuzz::kMaxFedBytes) return 0;
  asio::io_context io;
  fuzz::PeerBytes peer(io, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  auto& socket = peer.socket();
  const auto rethrow = [](const std::exception_ptr& failure) {
    if (failure) std::rethrow_exception(failure);  // an exception is a finding too
  };
  switch (data[0] % 4) {
    case 0: asio::co_spawn(io, socks(socket, false, "example.com"), rethrow); break;
    case 1: asio::co_spawn(io, socks(socket, true, "2001:db8::1"), rethrow); break;
    case 2: asio::co_spawn(io, socks(socket, true, "192.0.2.1"), rethrow); break;
    default: asio::co_spawn(io, http_answer(socket), rethrow); break;
  }
  io.run();
  return 0;
}
