// The outside hosts the proxy code talks to: the host whose tunnel proves an
// upstream before a gateway listens, and the four IP-geolocation addresses a
// lookup may fetch. The program uses `program()` with the lookup addresses of
// its build (the shell fills them in); the test harness builds its own values
// that point at loopback stand-ins.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace runtime_engine::proxy {

struct ProxyEndpoints {
  std::string check_host;  // asked for a tunnel, nothing sent through it
  std::uint16_t check_port = 443;
  std::array<std::string, 4> lookup_addresses;  // "https://" host path; the front end sends one unchanged

  // The check host; no lookup address (a lookup is refused until the shell
  // sets the build's four).
  static ProxyEndpoints program();
};

}  // namespace runtime_engine::proxy
