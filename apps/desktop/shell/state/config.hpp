// The outside hosts the program talks to, fixed when it is built. The desktop
// program uses `program()`; the test harness registers values that point at
// loopback stand-ins.
#pragma once

#include "runtime-engine/proxy/endpoints.hpp"

namespace shell {

struct Config {
  // The proxy preflight's check host and the four exit-address lookup addresses.
  runtime_engine::proxy::ProxyEndpoints proxy;

  static Config program() { return Config{runtime_engine::proxy::ProxyEndpoints::program()}; }
};

}  // namespace shell
