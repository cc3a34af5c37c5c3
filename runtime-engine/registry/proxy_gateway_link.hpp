// The browser's side of the local proxy gateway: starting one for a request's
// connection and the proxy server address handed to the launcher.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "runtime-engine/registry/registry.hpp"

namespace runtime_engine {

// No gateway for a direct connection; a running gateway for a proxied one.
Task<RuntimeResult<std::shared_ptr<ProxyGateway>>> start_gateway(const browser_protocol::ConnectionConfig& connection,
                                                                 const proxy::ProxyEndpoints& endpoints);

// The gateway's address, none without a gateway.
std::optional<std::string> gateway_url(const std::shared_ptr<ProxyGateway>& gateway);

}  // namespace runtime_engine
