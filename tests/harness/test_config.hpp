// The configuration the harness runs the shell with: every outside host is a
// loopback stand-in that the test starts.
//   OSTRELIN_TEST_CHECK_PORT     port on 127.0.0.1 standing in for the proxy
//                                preflight's check host (default 9)
//   OSTRELIN_TEST_LOOKUP_ORIGIN  origin standing in for the IP-geolocation
//                                services (default "https://127.0.0.1:9")
//   OSTRELIN_HARNESS_SERVICE_URL the service base address (default: the build's)
//   OSTRELIN_HARNESS_UPDATE_PUBKEY the update key (default: none, no self-update)
//   OSTRELIN_HARNESS_DOWNLOADS_SITE the release download site (default: the build's)
//   OSTRELIN_TEST_RESTORE_STOP   "STEP" or "STEP:COUNT": the harness kills itself
//                                (SIGKILL) when a profile restore, or the recovery
//                                of one, reaches that step for the COUNT-th time
// The version is the harness build's own (ostrelin-harness-next reports a later one).
#pragma once

#include "apps/desktop/shell/state/config.hpp"

namespace harness {

shell::Config test_config();

}  // namespace harness
