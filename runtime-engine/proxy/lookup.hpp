// The exit-address lookup: one GET to an allowed IP-geolocation address,
// sent through a fresh gateway for the connection; the service's JSON answer
// is handed back unchanged.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "browser-protocol/records.hpp"
#include "common/async/runtime.hpp"
#include "runtime-engine/error/error.hpp"
#include "runtime-engine/proxy/endpoints.hpp"

namespace runtime_engine::proxy {

// `provider` must equal one of the endpoints' lookup addresses byte for byte;
// nothing is connected before that. The gateway lives only for this request.
boost::asio::awaitable<std::expected<nlohmann::json, RuntimeError>> lookup_proxy_exit(
    common::Runtime& runtime, const browser_protocol::ConnectionConfig& connection, const std::string& provider,
    const ProxyEndpoints& endpoints);

}  // namespace runtime_engine::proxy
