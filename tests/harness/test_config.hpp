// The configuration the harness runs the shell with: every outside host is a
// loopback stand-in that the test starts.
//   OSTRELIN_TEST_CHECK_PORT     port on 127.0.0.1 standing in for the proxy
//                                preflight's check host (default 9)
//   OSTRELIN_TEST_LOOKUP_ORIGIN  origin standing in for the IP-geolocation
//                                services (default "https://127.0.0.1:9")
#pragma once

#include "apps/desktop/shell/state/config.hpp"

namespace harness {

shell::Config test_config();

}  // namespace harness
