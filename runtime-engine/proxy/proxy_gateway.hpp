// The local proxy gateway: a plain HTTP proxy on 127.0.0.1 that carries each
// browser connection through the account's upstream proxy (HTTP, HTTP over
// TLS, or SOCKS5) and supplies the upstream's credentials itself. Dropping
// the gateway closes its listener and every connection it carries.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "browser-protocol/records.hpp"
#include "runtime-engine/error/error.hpp"
#include "runtime-engine/proxy/endpoints.hpp"
#include "runtime-engine/proxy/open_connections.hpp"

namespace runtime_engine::proxy {

// How long a browser connection may take to send its first request head;
// then it is closed. The relay after the head has no limit.
inline constexpr std::chrono::milliseconds kRequestHeadLimit = std::chrono::seconds(60);

// What one gateway allows its browser connections.
struct GatewayLimits {
  std::chrono::milliseconds request_head = kRequestHeadLimit;
  // Open at once; see `open_connection_ceiling()`.
  std::size_t open_connections = open_connection_ceiling();
  // At the ceiling; see `OpenConnections`.
  std::chrono::milliseconds untold_tunnel_quiet = kUntoldTunnelQuiet;
};

class ProxyGateway {
 public:
  // Validates the connection, proves the upstream with the preflight (a
  // tunnel to the check host, within 8 seconds) and only then listens on
  // 127.0.0.1 at a port the system chooses. A "direct" connection gives no
  // gateway. Every failure is `ProxyUnavailable` with its message.
  //
  // The gateway serves only the program's own user: a connection from a
  // process of another local user is closed unanswered, so no one else
  // reaches the account's upstream with its credentials.
  static boost::asio::awaitable<std::expected<std::optional<ProxyGateway>, RuntimeError>> start(
      const browser_protocol::ConnectionConfig& connection, const ProxyEndpoints& endpoints, GatewayLimits limits = {});

  // "http://127.0.0.1:" and the port: the browser's proxy server.
  const std::string& url() const { return url_; }

  ProxyGateway(ProxyGateway&&) noexcept;
  ProxyGateway& operator=(ProxyGateway&&) noexcept;
  ProxyGateway(const ProxyGateway&) = delete;
  ProxyGateway& operator=(const ProxyGateway&) = delete;
  ~ProxyGateway();

  class Hub;

 private:
  ProxyGateway(std::string url, std::shared_ptr<Hub> hub);

  std::string url_;
  std::shared_ptr<Hub> hub_;
};

// The `ProxyUnavailable` error carrying `message`.
RuntimeError unavailable(std::string message);

}  // namespace runtime_engine::proxy

namespace runtime_engine {
using proxy::ProxyGateway;
}
