/*
 * Opens the connections the gateway makes to its upstream proxy and runs the handshakes on them.
 * connect_tcp dials a host and port, taking a direct path for IP literals and the resolver
 * otherwise. connect_http_upstream adds TLS for an HTTPS upstream, and socks_connect runs the
 * SOCKS5 negotiation on an already connected socket. ByteStream hides whether a connection is
 * plain TCP or TLS behind one read/write/close surface. preflight combines these to ask the
 * upstream for a single tunnel, which checks that the proxy and its credentials work.
 */
#include "runtime-engine/proxy/upstream.hpp"

#include <array>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <openssl/ssl.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

#include "common/async/listener.hpp"

namespace runtime_engine::proxy {

namespace {

Failure fail(std::string_view text) { return Failure(text); }

// Decides whether the host parses as an IPv4 or IPv6 address; used to keep IP literals out of the
// TLS server name.
bool is_ip_literal(const std::string& host) {
  error_code ec;
  (void)asio::ip::make_address(host, ec);
  return !ec;
}

// Reads exactly `buffer.size()` bytes; a short read is an error.
asio::awaitable<Result<void>> read_exactly(tcp::socket& socket, asio::mutable_buffer buffer) {
  // async_read completes only when the whole buffer is filled, so a peer that closes early
  // surfaces here as an error code, normally end of stream.
  auto [ec, n] = co_await asio::async_read(socket, buffer, use_tuple);
  if (ec) co_return std::unexpected(io_failure(ec));
  co_return Result<void>{};
}

asio::awaitable<Result<void>> write_bytes(tcp::socket& socket, asio::const_buffer buffer) {
  auto [ec, n] = co_await asio::async_write(socket, buffer, use_tuple);
  if (ec) co_return std::unexpected(io_failure(ec));
  co_return Result<void>{};
}

// The SOCKS5 address of a destination: type 1 for IPv4, 4 for IPv6, else 3
// with a length byte and the name.
Result<std::vector<std::uint8_t>> socks_address(const std::string& host) {
  error_code ec;
  auto address = asio::ip::make_address(host, ec);
  std::vector<std::uint8_t> out;
  // An IPv4 literal becomes 5 bytes (type 1 plus 4 address bytes) and an IPv6 literal 17 bytes;
  // any other text, including an invalid address, goes out as a name.
  if (!ec && address.is_v4()) {
    auto bytes = address.to_v4().to_bytes();
    out.push_back(1);
    out.insert(out.end(), bytes.begin(), bytes.end());
  } else if (!ec && address.is_v6()) {
    auto bytes = address.to_v6().to_bytes();
    out.push_back(4);
    out.insert(out.end(), bytes.begin(), bytes.end());
  } else {
    // The name's length must fit in one byte, so 255 is the longest accepted; "example.com"
    // becomes 3, 11, then its 11 characters.
    if (host.size() >= 256) return std::unexpected(fail("target host is too long"));
    out.push_back(3);
    out.push_back(static_cast<std::uint8_t>(host.size()));
    out.insert(out.end(), host.begin(), host.end());
  }
  return out;
}

}  // namespace

Failure io_failure(const error_code& ec) {
  // Both a clean end of stream and a TLS stream cut without close_notify mean the peer went away,
  // so both get the same message; any other error is returned as its system text.
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return fail("proxy connection closed");
  return ec.message();
}

std::shared_ptr<asio::ssl::context> system_tls_context() {
  // Verifies the peer against the system's default CA paths; the host name check is added per
  // connection in connect_http_upstream.
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  context->set_default_verify_paths();
  context->set_verify_mode(asio::ssl::verify_peer);
  return context;
}

asio::awaitable<std::tuple<error_code, std::size_t>> ByteStream::read_some(asio::mutable_buffer buffer) {
  // Alternative 1 of the variant is the TLS stream, so anything that is not a plain socket is read
  // through TLS.
  if (auto* plain = std::get_if<tcp::socket>(&stream_)) co_return co_await plain->async_read_some(buffer, use_tuple);
  co_return co_await std::get<1>(stream_).async_read_some(buffer, use_tuple);
}

asio::awaitable<std::tuple<error_code, std::size_t>> ByteStream::write_all(asio::const_buffer buffer) {
  // async_write loops until the whole buffer is sent or an error occurs, so the returned size is
  // short only on error.
  if (auto* plain = std::get_if<tcp::socket>(&stream_)) co_return co_await asio::async_write(*plain, buffer, use_tuple);
  co_return co_await asio::async_write(std::get<1>(stream_), buffer, use_tuple);
}

tcp::socket& ByteStream::socket() {
  if (auto* plain = std::get_if<tcp::socket>(&stream_)) return *plain;
  // For TLS the lowest TCP layer is returned, so shutdown and close act on the socket and bypass
  // the TLS close_notify exchange.
  return std::get<1>(stream_).next_layer();
}

void ByteStream::shutdown_send() {
  error_code ignored;
  socket().shutdown(tcp::socket::shutdown_send, ignored);
}

void ByteStream::close() {
  error_code ignored;
  socket().close(ignored);
}

void ByteStream::abort() {
  error_code ignored;
  // Zero linger makes close discard unsent data and send a reset instead of a FIN.
  socket().set_option(asio::socket_base::linger(true, 0), ignored);
  socket().close(ignored);
}

namespace {

// Connects a non-blocking socket to `endpoint`. A connection to a proxy on
// this machine is usually made before connect(2) returns: then it is taken
// at once, without a turn of the event loop.
asio::awaitable<error_code> connect_socket(tcp::socket& socket, const tcp::endpoint& endpoint) {
  const int fd = socket.native_handle();
  // A zero result means the connection completed synchronously, which is common for a loopback
  // proxy, so no wait is needed.
  if (::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0) co_return error_code();
  // EINTR is treated like EINPROGRESS: the connect carries on in the background and its result is
  // read from SO_ERROR below.
  if (errno != EINPROGRESS && errno != EINTR) co_return error_code(errno, asio::error::get_system_category());
  pollfd ready{fd, POLLOUT, 0};
  // A zero-timeout poll checks whether the socket is already writable; only if it is not does the
  // coroutine suspend until the event loop reports writability.
  if (::poll(&ready, 1, 0) != 1) {
    auto [waited] = co_await socket.async_wait(tcp::socket::wait_write, use_tuple);
    if (waited) co_return waited;
  }
  int failure = 0;
  socklen_t length = sizeof failure;
  // Writability alone does not mean success; SO_ERROR holds the connect result, and a failing
  // getsockopt reports its own errno instead.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) failure = errno;
  if (failure != 0) co_return error_code(failure, asio::error::get_system_category());
  co_return error_code();
}

}  // namespace

asio::awaitable<Result<tcp::socket>> connect_tcp(const std::string& host, std::uint16_t port) {
  auto executor = co_await asio::this_coro::executor;
  error_code literal_ec;
  // A host that parses as an address skips name resolution and is connected directly through
  // connect_socket.
  auto literal = asio::ip::make_address(host, literal_ec);
  if (!literal_ec) {
    // An address needs no resolver (and none of its thread hops).
    const tcp::endpoint endpoint(literal, port);
    auto opened = common::net::open_socket(executor, endpoint.protocol());
    if (!opened) co_return std::unexpected(io_failure(opened.error()));
    tcp::socket socket = std::move(*opened);
    error_code ec;
    // Each step runs only if the one before succeeded; connect_socket relies on the socket being
    // non-blocking so that connect returns EINPROGRESS instead of blocking the thread.
    socket.non_blocking(true, ec);
    if (!ec) socket.set_option(tcp::no_delay(true), ec);
    if (!ec) ec = co_await connect_socket(socket, endpoint);
    if (ec) co_return std::unexpected(io_failure(ec));
    co_return std::move(socket);
  }
  tcp::socket socket(executor);
  tcp::resolver resolver(executor);
  auto [resolve_ec, endpoints] = co_await resolver.async_resolve(host, std::to_string(port), use_tuple);
  if (resolve_ec) co_return std::unexpected(io_failure(resolve_ec));
  // async_connect tries the resolved endpoints in order and stops at the first that connects; the
  // returned error belongs to the last attempt.
  auto [connect_ec, endpoint] = co_await asio::async_connect(socket, endpoints, use_tuple);
  if (connect_ec) co_return std::unexpected(io_failure(connect_ec));
  error_code ignored;
  // Failing to disable Nagle is ignored on this path, whereas on the literal path the same failure
  // aborts the connection.
  socket.set_option(tcp::no_delay(true), ignored);
  co_return std::move(socket);
}

asio::awaitable<Result<ByteStream>> connect_http_upstream(const Upstream& upstream) {
  auto socket = co_await connect_tcp(upstream.host, upstream.port);
  if (!socket) co_return std::unexpected(std::move(socket).error());
  // http and socks5 both get the plain socket; only https goes on to the handshake.
  if (upstream.kind != UpstreamKind::https) co_return ByteStream(std::move(*socket));

  asio::ssl::stream<tcp::socket> tls(std::move(*socket), *upstream.tls);
  // The SNI extension is set only for names, since server names must not be IP literals;
  // certificate verification uses the host either way.
  if (!is_ip_literal(upstream.host)) SSL_set_tlsext_host_name(tls.native_handle(), upstream.host.c_str());
  tls.set_verify_callback(asio::ssl::host_name_verification(upstream.host));
  auto [ec] = co_await tls.async_handshake(asio::ssl::stream_base::client, use_tuple);
  if (ec) co_return std::unexpected(io_failure(ec));
  co_return ByteStream(std::move(tls));
}

asio::awaitable<Result<void>> socks_connect(tcp::socket& socket, const Upstream& upstream, const std::string& host,
                                            std::uint16_t port) {
  // Offers exactly one method: 2 (user name and password) when credentials exist, else 0 (none);
  // the reply must repeat that method or the negotiation is refused.
  const std::uint8_t method = upstream.credentials ? 2 : 0;
  const std::array<std::uint8_t, 3> greeting{5, 1, method};
  if (auto sent = co_await write_bytes(socket, asio::buffer(greeting)); !sent) co_return sent;
  std::array<std::uint8_t, 2> chosen{};
  if (auto got = co_await read_exactly(socket, asio::buffer(chosen)); !got) co_return got;
  if (chosen[0] != 5 || chosen[1] != method)
    co_return std::unexpected(fail("SOCKS5 authentication method was rejected"));

  if (upstream.credentials) {
    const auto& [user, password] = *upstream.credentials;
    if (user.size() >= 256 || password.size() >= 256)
      co_return std::unexpected(fail("SOCKS5 credentials are too long"));
    // Sub-negotiation version 1, then length-prefixed user and password; each length is one byte,
    // which is why 256 or more is rejected above.
    std::vector<std::uint8_t> login{1, static_cast<std::uint8_t>(user.size())};
    login.insert(login.end(), user.begin(), user.end());
    login.push_back(static_cast<std::uint8_t>(password.size()));
    login.insert(login.end(), password.begin(), password.end());
    if (auto sent = co_await write_bytes(socket, asio::buffer(login)); !sent) co_return sent;
    std::array<std::uint8_t, 2> verdict{};
    if (auto got = co_await read_exactly(socket, asio::buffer(verdict)); !got) co_return got;
    // A second byte of 0 is the only success status.
    if (verdict[0] != 1 || verdict[1] != 0) co_return std::unexpected(fail("SOCKS5 username or password was rejected"));
  }

  auto address = socks_address(host);
  if (!address) co_return std::unexpected(std::move(address).error());
  // Version 5, command 1 (CONNECT) and a reserved 0, followed by the address and the port in
  // network order; port 443 adds 0x01 0xBB.
  std::vector<std::uint8_t> request{5, 1, 0};
  for (std::uint8_t byte : *address) request.push_back(byte);
  request.push_back(static_cast<std::uint8_t>(port >> 8));
  request.push_back(static_cast<std::uint8_t>(port & 0xFF));
  if (auto sent = co_await write_bytes(socket, asio::buffer(request)); !sent) co_return sent;

  std::array<std::uint8_t, 4> reply{};
  if (auto got = co_await read_exactly(socket, asio::buffer(reply)); !got) co_return got;
  // reply[1] is the SOCKS5 reply code; any nonzero code is reported as a number in the error text.
  if (reply[0] != 5 || reply[1] != 0) {
    co_return std::unexpected("SOCKS5 connection failed with code " + std::to_string(reply[1]));
  }
  std::size_t bound = 0;
  // The bound address that follows is read and thrown away so the socket is left at the first
  // tunnel byte: IPv4 is 4 address plus 2 port bytes, IPv6 16 plus 2, and a name of length 9 is 9
  // plus 2 bytes.
  switch (reply[3]) {
    case 1: bound = 6; break;
    case 4: bound = 18; break;
    case 3: {
      std::array<std::uint8_t, 1> length{};
      if (auto got = co_await read_exactly(socket, asio::buffer(length)); !got) co_return got;
      bound = length[0] + 2u;
      break;
    }
    default: co_return std::unexpected(fail("SOCKS5 returned an invalid address type"));
  }
  std::vector<std::uint8_t> discard(bound);
  co_return co_await read_exactly(socket, asio::buffer(discard));
}

asio::awaitable<Result<void>> preflight(const Upstream& upstream, const std::string& check_host,
                                        std::uint16_t check_port) {
  if (upstream.kind == UpstreamKind::socks5) {
    auto socket = co_await connect_tcp(upstream.host, upstream.port);
    if (!socket) co_return std::unexpected(std::move(socket).error());
    // The negotiated socket is a local, so it is closed when the coroutine returns; no data goes
    // through the tunnel.
    co_return co_await socks_connect(*socket, upstream, check_host, check_port);
  }

  auto stream = co_await connect_http_upstream(upstream);
  if (!stream) co_return std::unexpected(std::move(stream).error());
  std::string authority = check_host + ":" + std::to_string(check_port);
  // The CONNECT target is used both as the request target and as the Host header, for example
  // "example.com:443".
  std::string request =
      "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\nProxy-Connection: keep-alive\r\n\r\n";
  // With credentials, add_proxy_authorization is applied to the request text before it is written.
  if (upstream.credentials) add_proxy_authorization(request, *upstream.credentials);
  auto [write_ec, written] = co_await stream->write_all(asio::buffer(request));
  if (write_ec) co_return std::unexpected(io_failure(write_ec));
  // Reads only the response head; grants_tunnel decides from it whether the tunnel was granted.
  auto reply = co_await read_headers(*stream);
  if (!reply) co_return std::unexpected(std::move(reply).error());
  if (!grants_tunnel(*reply)) co_return std::unexpected(fail("proxy authentication or CONNECT check failed"));
  co_return Result<void>{};
}

}  // namespace runtime_engine::proxy
