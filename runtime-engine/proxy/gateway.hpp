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

namespace runtime_engine::proxy {

// How long a browser connection may take to send its first request head;
// then it is closed. The relay after the head has no limit.
inline constexpr std::chrono::milliseconds kRequestHeadLimit = std::chrono::seconds(60);

class ProxyGateway {
 public:
  // Validates the connection, proves the upstream with the preflight (a
  // tunnel to the check host, within 8 seconds) and only then listens on
  // 127.0.0.1 at a port the system chooses. A "direct" connection gives no
  // gateway. Every failure is `ProxyUnavailable` with its message.
  static boost::asio::awaitable<std::expected<std::optional<ProxyGateway>, RuntimeError>> start(
      const browser_protocol::ConnectionConfig& connection, const ProxyEndpoints& endpoints,
      std::chrono::milliseconds head_limit = kRequestHeadLimit);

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
