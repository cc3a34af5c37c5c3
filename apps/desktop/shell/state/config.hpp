// The outside hosts the program talks to and the deployment's values, fixed
// when it is built. The desktop
// program uses `program()`; the test harness registers values that point at
// loopback stand-ins.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "apps/desktop/shell/context/deployment.hpp"
#include "runtime-engine/proxy/endpoints.hpp"
#include "runtime-engine/user-data/restore_steps.hpp"

namespace shell {

struct Config {
  // The proxy preflight's check host and the four exit-address lookup addresses.
  runtime_engine::proxy::ProxyEndpoints proxy;
  // Version, service, download site and update key.
  Deployment deployment;
  // Hears each step of a profile restore and of the recovery of one that was
  // cut off; none in the program (the test harness stops itself at a step).
  runtime_engine::user_data::RestoreSteps restore_steps;

  // The desktop program's configuration; `deployment`, the preflight's check
  // host and the four lookup addresses (in lookup order, the ones the front
  // end was built with) come from the build settings of the application context.
  static Config program(Deployment deployment, std::string_view check_host, std::uint16_t check_port,
                        const std::array<std::string_view, 4>& lookup_addresses) {
    Config config{runtime_engine::proxy::ProxyEndpoints::program(), std::move(deployment), {}};
    config.proxy.check_host = std::string(check_host);
    config.proxy.check_port = check_port;
    for (std::size_t i = 0; i < lookup_addresses.size(); ++i) {
      config.proxy.lookup_addresses[i] = std::string(lookup_addresses[i]);
    }
    return config;
  }
};

}  // namespace shell
