/*
 * Only direct connections succeed, and they get a null gateway; every other connection config
 * fails as proxy unavailable. gateway_url answers no address, whether or not the gateway is null.
 */
#include "runtime-engine/gateway_link.hpp"

namespace runtime_engine {

Task<RuntimeResult<std::shared_ptr<ProxyGateway>>> start_gateway(const browser_protocol::ConnectionConfig& connection) {
  if (std::holds_alternative<browser_protocol::DirectConnection>(connection)) co_return nullptr;
  co_return std::unexpected(RuntimeError::proxy_unavailable("local proxy gateway is unavailable"));
}

std::optional<std::string> gateway_url(const std::shared_ptr<ProxyGateway>& gateway) {
  if (!gateway) return std::nullopt;
  return std::nullopt;
}

}  // namespace runtime_engine
