// The service host a run of the program talks to. A loopback (demo) build
// takes the port that OSTRELIN_DEMO_SERVICE_PORT names, so that tests run a
// stand-in of their own beside `make run` (and beside another checkout's
// tests); every other build ignores the variable and keeps the host it was
// built with.
#pragma once

#include <string>
#include <string_view>

namespace shell::context {

// `built` (host[:port]) with its port replaced by `demo_port` when `loopback`
// and `demo_port` is a port number (1 to 65535); else `built` unchanged.
std::string run_service_host(std::string_view built, bool loopback, const char* demo_port);

// This run's service host: run_service_host of the built host, whether this
// is a loopback build and the environment's OSTRELIN_DEMO_SERVICE_PORT.
std::string service_host();

// `address` with the first "//" + `built` (or, when it has no "//", the whole
// text) replaced by `run` when it names the built host exactly: the demo
// service's lookup addresses and proxy check follow the service's port.
std::string follow_service(std::string_view address, std::string_view built, std::string_view run);

}  // namespace shell::context
