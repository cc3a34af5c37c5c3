// Shorter runtime waits for tests, from the environment (unset keeps the
// program's value):
//   OSTRELIN_TEST_LEASE_MS       lease length after registration or renewal
//   OSTRELIN_TEST_TICK_MS        lease and idle watcher tick
//   OSTRELIN_TEST_STOP_GRACE_MS  an account browser's stop to SIGKILL (SIGTERM to SIGKILL for a session)
//   OSTRELIN_TEST_ORDERLY_STOP_MS  SIGINT to SIGTERM when an account browser stops
//   OSTRELIN_TEST_IDLE_MIN_SECS  lower bound of ephemeral idle timeouts
//   OSTRELIN_TEST_EARLY_EXIT_MS  a browser's launch to the first look whether it still runs
#pragma once

#include "runtime-engine/registry/registry.hpp"

namespace harness {

runtime_engine::RuntimeTimings test_timings(runtime_engine::RuntimeTimings timings);

}  // namespace harness
