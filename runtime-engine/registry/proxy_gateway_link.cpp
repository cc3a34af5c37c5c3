/*
 * Adapts ProxyGateway::start, whose success holds an optional gateway, into a shared pointer:
 * errors pass through, an empty result becomes nullptr, and gateway_url maps that nullptr to no
 * proxy address.
 */
#include "runtime-engine/registry/proxy_gateway_link.hpp"

namespace runtime_engine {

Task<RuntimeResult<std::shared_ptr<ProxyGateway>>> start_gateway(const browser_protocol::ConnectionConfig& connection,
                                                                 const proxy::ProxyEndpoints& endpoints) {
  auto started = co_await ProxyGateway::start(connection, endpoints);
  if (!started) co_return std::unexpected(started.error());
  if (!*started) co_return nullptr;
  co_return std::make_shared<ProxyGateway>(std::move(**started));
}

std::optional<std::string> gateway_url(const std::shared_ptr<ProxyGateway>& gateway) {
  if (!gateway) return std::nullopt;
  return gateway->url();
}

}  // namespace runtime_engine
