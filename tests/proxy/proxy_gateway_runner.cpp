// ostrelin-proxy-gateway (tests and benchmarks only): starts one local proxy
// gateway and keeps it until standard input ends.
//   stdin, first line: {"connection": ConnectionConfig, "check_port": N,
//                       "head_limit_ms": N, "open_connections": N,
//                       "untold_quiet_ms": N (optional, else the program's
//                       limits)}
//   stdout: {"url": "http://127.0.0.1:…"} or {"error": "proxy is unavailable: …"}
// The preflight's check host is 127.0.0.1 at `check_port`. A later line "drop"
// drops the gateway (closing every connection it carries) and prints "closed";
// the program exits when input ends.
#include <future>
#include <iostream>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "browser-protocol/records.hpp"
#include "common/async/runtime.hpp"
#include "runtime-engine/proxy/proxy_gateway.hpp"

namespace {

using runtime_engine::proxy::ProxyGateway;
using Started = std::expected<std::optional<ProxyGateway>, runtime_engine::RuntimeError>;

void print(const nlohmann::json& line) { std::cout << line.dump() << '\n' << std::flush; }

}  // namespace

int main() {
  std::string text;
  if (!std::getline(std::cin, text)) return 2;
  auto request = nlohmann::json::parse(text, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return 2;
  auto connection = browser_protocol::read_connection(request.value("connection", nlohmann::json()));
  if (!connection) {
    print({{"error", connection.error()}});
    return 1;
  }
  runtime_engine::proxy::ProxyEndpoints endpoints;
  endpoints.check_host = "127.0.0.1";
  endpoints.check_port = request.value("check_port", std::uint16_t{9});

  common::Runtime runtime;
  runtime_engine::proxy::GatewayLimits limits;
  limits.request_head = std::chrono::milliseconds(request.value("head_limit_ms", limits.request_head.count()));
  limits.open_connections = request.value("open_connections", limits.open_connections);
  limits.untold_tunnel_quiet =
      std::chrono::milliseconds(request.value("untold_quiet_ms", limits.untold_tunnel_quiet.count()));
  Started started = boost::asio::co_spawn(runtime.executor(), ProxyGateway::start(*connection, endpoints, limits),
                                          boost::asio::use_future)
                        .get();
  if (!started) {
    print({{"error", started.error().display()}});
  } else if (!*started) {
    print({{"direct", true}});
  } else {
    print({{"url", (*started)->url()}});
    while (std::getline(std::cin, text)) {
      if (text == "drop" && *started) {
        started->reset();
        print("closed");
      }
    }
  }
  runtime.stop();
  return 0;
}
