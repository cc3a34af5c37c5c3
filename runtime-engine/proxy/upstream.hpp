// The connection side of the gateway shared with the preflight: the validated
// upstream, the stream to an HTTP or HTTPS upstream, head collection and the
// SOCKS5 exchange. Asio-heavy: include only from the proxy's own sources.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "runtime-engine/proxy/head.hpp"

namespace runtime_engine::proxy {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
inline constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

enum class UpstreamKind { http, https, socks5 };

// The upstream proxy as validated once per gateway; never changed afterwards
// and shared by the preflight, the accept task and every connection.
struct Upstream {
  std::string host;  // as the record holds it, untrimmed
  std::uint16_t port = 0;
  std::optional<Credentials> credentials;
  UpstreamKind kind = UpstreamKind::http;
  std::shared_ptr<asio::ssl::context> tls;  // for `https`: verifies against the system's trust store
};

// Builds the TLS client context an HTTPS upstream is verified with.
std::shared_ptr<asio::ssl::context> system_tls_context();

// A byte stream: plain TCP (a browser, a SOCKS5 tunnel) or TLS over TCP (an
// HTTPS upstream).
class ByteStream {
 public:
  explicit ByteStream(tcp::socket socket) : stream_(std::move(socket)) {}
  explicit ByteStream(asio::ssl::stream<tcp::socket> stream) : stream_(std::move(stream)) {}

  asio::awaitable<std::tuple<error_code, std::size_t>> read_some(asio::mutable_buffer buffer);
  asio::awaitable<std::tuple<error_code, std::size_t>> write_all(asio::const_buffer buffer);
  // Ends the writing half (for TLS: of the TCP connection below).
  void shutdown_send();
  void close();
  // Closes with a reset: the peer sees the connection cut off, not an orderly
  // end, which a proxy could take for a client done sending that awaits its
  // answer.
  void abort();
  tcp::socket& socket();
  // The socket when the stream is plain TCP; none for TLS.
  tcp::socket* plain() { return std::get_if<tcp::socket>(&stream_); }

 private:
  std::variant<tcp::socket, asio::ssl::stream<tcp::socket>> stream_;
};

// The text of a system error; end of stream and a TLS stream cut short read
// as "proxy connection closed".
Failure io_failure(const error_code& ec);

// One read while a head is collected.
inline constexpr std::size_t kHeadRead = 4096;

// Collects one head: reads of `kHeadRead` bytes until CR LF CR LF is held
// (the bytes after it are kept); "proxy headers are too large" at 65,536
// bytes, "proxy connection closed" at end of stream. `buffer` holds bytes
// already received.
template <class Stream>
asio::awaitable<Result<std::string>> read_headers(Stream& stream, std::string buffer = {}) {
  constexpr std::size_t kRead = kHeadRead;
  constexpr std::size_t kLimit = 65536;
  buffer.reserve(kRead);
  for (;;) {
    if (header_end(buffer)) co_return buffer;
    if (buffer.size() >= kLimit) co_return std::unexpected(Failure("proxy headers are too large"));
    std::size_t held = buffer.size();
    buffer.resize(held + kRead);
    auto [ec, n] = co_await stream.read_some(asio::buffer(buffer.data() + held, kRead));
    buffer.resize(held + n);
    if (ec) co_return std::unexpected(io_failure(ec));
    if (n == 0) co_return std::unexpected(Failure("proxy connection closed"));
  }
}

// Opens a TCP connection to the upstream (each resolved address in turn); for
// HTTPS adds the TLS handshake with `host` as server name, verified.
asio::awaitable<Result<ByteStream>> connect_http_upstream(const Upstream& upstream);

// Opens a TCP connection to the upstream's host and port.
asio::awaitable<Result<tcp::socket>> connect_tcp(const std::string& host, std::uint16_t port);

// RFC 1928 with the RFC 1929 user name and password method, on a socket
// already connected to the SOCKS5 proxy.
asio::awaitable<Result<void>> socks_connect(tcp::socket& socket, const Upstream& upstream, const std::string& host,
                                            std::uint16_t port);

// Asks the upstream for a tunnel to the check host and port; succeeds when
// the tunnel is granted (nothing is sent through it).
asio::awaitable<Result<void>> preflight(const Upstream& upstream, const std::string& check_host,
                                        std::uint16_t check_port);

}  // namespace runtime_engine::proxy
