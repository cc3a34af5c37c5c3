/*
 * Defines the registry's plain pieces: status names and ordered JSON for both snapshot kinds, the
 * ClaimSet operations, registry construction, and overflow-checked epoch arithmetic. Each ClaimSet
 * operation but poisoned goes through with_set. A poisoned set skips the work, so claim answers
 * false, contains answers true and release does nothing.
 */
#include "runtime-engine/registry/registry.hpp"

#include <cstdio>
#include <cstdlib>

namespace runtime_engine {

std::string_view to_string(RuntimeStatus status) {
  switch (status) {
    case RuntimeStatus::starting: return "starting";
    case RuntimeStatus::running: return "running";
    case RuntimeStatus::exited: return "exited";
    case RuntimeStatus::stopped: return "stopped";
  }
  // Reached only for a value outside the four enumerators, which reads as stopped.
  return "stopped";
}

common::json::OrderedJson to_json(const RuntimeSnapshot& snapshot) {
  common::json::OrderedJson out = common::json::OrderedJson::object();
  out["accountId"] = snapshot.account_id;
  out["status"] = to_string(snapshot.status);
  out["leaseId"] = snapshot.lease_id;
  out["sessionId"] = snapshot.session_id;
  out["fencingToken"] = snapshot.fencing_token;
  return out;
}

common::json::OrderedJson to_json(const std::vector<RuntimeSnapshot>& snapshots) {
  common::json::OrderedJson out = common::json::OrderedJson::array();
  for (const auto& snapshot : snapshots) out.push_back(to_json(snapshot));
  return out;
}

common::json::OrderedJson to_json(const EphemeralSessionSnapshot& snapshot) {
  common::json::OrderedJson out = common::json::OrderedJson::object();
  out["sessionId"] = snapshot.session_id;
  out["status"] = to_string(snapshot.status);
  out["headless"] = snapshot.headless;
  out["environmentOs"] = browser_protocol::to_string(snapshot.environment_os);
  out["fingerprintId"] = snapshot.fingerprint_id;
  out["idleTimeoutSecs"] = snapshot.idle_timeout_secs;
  out["expiresAtMs"] = snapshot.expires_at_ms;
  return out;
}

common::json::OrderedJson to_json(const std::vector<EphemeralSessionSnapshot>& snapshots) {
  common::json::OrderedJson out = common::json::OrderedJson::array();
  for (const auto& snapshot : snapshots) out.push_back(to_json(snapshot));
  return out;
}

bool ClaimSet::claim(const std::string& id) {
  // Stays false when with_set skips the work on a poisoned set.
  bool inserted = false;
  with_set([&](auto& ids) { inserted = ids.insert(id).second; });
  return inserted;
}

bool ClaimSet::contains(const std::string& id) {
  // Starts true so that a poisoned set, where the lambda never runs, reports every id as claimed.
  bool found = true;
  with_set([&](auto& ids) { found = ids.contains(id); });
  return found;
}

void ClaimSet::release(const std::string& id) {
  with_set([&](auto& ids) { ids.erase(id); });
}

bool ClaimSet::poisoned() {
  std::lock_guard lock(mutex_);
  return poisoned_;
}

// Each registry owns a fresh launcher, empty tables and separate claim sets for account and
// ephemeral starts. Timings, proxy endpoints and window capture keep their in-class defaults until
// the setters change them.
RuntimeRegistry::RuntimeRegistry(std::optional<std::filesystem::path> browser_path, BrowserBuild build)
    : launcher_(std::make_shared<BrowserLauncher>(std::move(browser_path), build)),
      account_entries_(std::make_shared<AccountTable>()),
      ephemeral_entries_(std::make_shared<EphemeralTable>()),
      starting_(std::make_shared<ClaimSet>()),
      ephemeral_starting_(std::make_shared<ClaimSet>()) {}

RuntimeRegistry RuntimeRegistry::with_browser(std::optional<std::filesystem::path> browser_path, BrowserBuild build) {
  return RuntimeRegistry(std::move(browser_path), build);
}

std::uint64_t epoch_ms_after(std::chrono::nanoseconds after, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto since = duration_cast<nanoseconds>(now.time_since_epoch());
  // Times before the epoch count as zero, so the unsigned sums below never start from a negative
  // value.
  if (since < nanoseconds::zero()) since = nanoseconds::zero();
  // Whole seconds and sub-second nanoseconds are summed apart, and the nanosecond carry is then
  // folded into seconds. For example, since 1.7 s and after 0.5 s give secs 1 and nanos 1.2e9,
  // then secs 2 and nanos 2e8, so the result is 2200 ms.
  std::uint64_t secs = static_cast<std::uint64_t>(duration_cast<seconds>(since).count()) +
                       static_cast<std::uint64_t>(duration_cast<seconds>(after).count());
  std::uint64_t nanos = static_cast<std::uint64_t>((since % seconds(1)).count()) +
                        static_cast<std::uint64_t>((after % seconds(1)).count());
  secs += nanos / 1'000'000'000;
  nanos %= 1'000'000'000;
  std::uint64_t millis = 0;
  // Both the seconds-to-milliseconds multiply and the add of the leftover whole milliseconds are
  // checked; either overflow aborts instead of returning a wrapped value.
  if (__builtin_mul_overflow(secs, std::uint64_t{1000}, &millis) ||
      __builtin_add_overflow(millis, nanos / 1'000'000, &millis)) {
    std::fputs("overflow when adding durations\n", stderr);
    std::abort();
  }
  return millis;
}

}  // namespace runtime_engine
