/*
 * Copies the program's runtime timings and replaces each one whose environment variable starts
 * with a number, keeping the rest unchanged.
 */
#include "tests/harness/runtime_timings.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace harness {

namespace {

template <class Duration>
void override_from(const char* name, Duration& value) {
  const char* text = std::getenv(name);
  if (!text) return;
  std::string_view view(text);
  long long count = 0;
  // The number counts the field's own unit, so 250 for a millisecond field means 250 ms;
  // from_chars reads only the leading digits, so "250ms" also gives 250, and text with no digits
  // keeps the old value.
  if (std::from_chars(view.data(), view.data() + view.size(), count).ec == std::errc()) value = Duration(count);
}

}  // namespace

runtime_engine::RuntimeTimings test_timings(runtime_engine::RuntimeTimings timings) {
  override_from("OSTRELIN_TEST_LEASE_MS", timings.lease);
  override_from("OSTRELIN_TEST_TICK_MS", timings.watcher_tick);
  override_from("OSTRELIN_TEST_STOP_GRACE_MS", timings.stop_grace);
  override_from("OSTRELIN_TEST_ORDERLY_STOP_MS", timings.orderly_stop);
  override_from("OSTRELIN_TEST_IDLE_MIN_SECS", timings.idle_minimum);
  override_from("OSTRELIN_TEST_EARLY_EXIT_MS", timings.early_exit_check);
  return timings;
}

}  // namespace harness
