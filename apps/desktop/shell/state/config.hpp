// The outside hosts the program talks to and the deployment's values, fixed
// when it is built. The desktop
// program uses `program()`; the test harness registers values that point at
// loopback stand-ins.
#pragma once

#include "apps/desktop/shell/lib/deployment.hpp"
#include "runtime-engine/proxy/endpoints.hpp"

namespace shell {

struct Config {
  // The proxy preflight's check host and the four exit-address lookup addresses.
  runtime_engine::proxy::ProxyEndpoints proxy;
  // Version, service, download site and update key.
  Deployment deployment;

  // The desktop program's configuration; `deployment` comes from the build
  // settings of the application context.
  static Config program(Deployment deployment) {
    return Config{runtime_engine::proxy::ProxyEndpoints::program(), std::move(deployment)};
  }
};

}  // namespace shell
