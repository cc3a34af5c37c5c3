// The outside hosts the program talks to, fixed when it is built. The desktop
// program uses `program()`; the test harness registers values that point at
// loopback stand-ins.
#pragma once

#include <array>
#include <string>

#include "runtime-engine/proxy/endpoints.hpp"

namespace shell {

struct Config {
  // The proxy preflight's check host and the four exit-address lookup addresses.
  runtime_engine::proxy::ProxyEndpoints proxy;
  // The public web hosts of the two platforms' authorization pages
  // (Instagram's, then TikTok's).
  std::array<std::string, 2> authorization_hosts;

  static Config program() {
    return Config{runtime_engine::proxy::ProxyEndpoints::program(), {"www.instagram.com", "www.tiktok.com"}};
  }
};

}  // namespace shell
