// The runtime registry: the one in-memory record of every browser this
// program runs (account browsers and ephemeral sessions), the launcher, and the
// start claims that keep two starts of one account (or one session) apart.
// The records, claims and time arithmetic are defined in registry.cpp; the
// registry's operations in the files their sections below name.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "browser-protocol/records.hpp"
#include "common/async/rw_lock.hpp"
#include "common/json/json_write.hpp"
#include "common/process/child_process.hpp"
#include "runtime-engine/browser/launcher.hpp"
#include "runtime-engine/browser/leftover_browser.hpp"
#include "runtime-engine/browser/process_stop.hpp"
#include "runtime-engine/error/error.hpp"
#include "runtime-engine/proxy/proxy_gateway.hpp"
#include "runtime-engine/window-lookup/window_lookup.hpp"

namespace runtime_engine {

enum class RuntimeStatus { starting, running, exited, stopped };
std::string_view to_string(RuntimeStatus status);

// The public record of one account browser.
struct RuntimeSnapshot {
  std::string account_id;
  RuntimeStatus status = RuntimeStatus::running;
  std::string lease_id;
  std::string session_id;
  std::uint64_t fencing_token = 0;
  friend bool operator==(const RuntimeSnapshot&, const RuntimeSnapshot&) = default;
};

// {"accountId","status","leaseId","sessionId","fencingToken"} in this order.
common::json::OrderedJson to_json(const RuntimeSnapshot& snapshot);
common::json::OrderedJson to_json(const std::vector<RuntimeSnapshot>& snapshots);

// One account browser.
struct RuntimeEntry {
  ChildProcess child;
  RuntimeSnapshot snapshot;
  browser_protocol::LeaseBinding lease;
  std::shared_ptr<ProxyGateway> gateway;  // none for a direct connection; dropping it stops it
  std::optional<std::uint32_t> window;
  std::chrono::steady_clock::time_point lease_deadline;
  std::shared_ptr<const browser_protocol::StartAccountRequest> request;
  std::uint32_t pid = 0;
  bool exporting = false;
  // Held for writing by the stop that ends what is left of the browser's
  // process group; a second stop waits for it before answering.
  std::shared_ptr<common::RwGate> group_end = std::make_shared<common::RwGate>();
};

// An account browser as the program's own exit stops it: the account, the
// lease it runs under and the request it was started with.
struct RunningAccount {
  std::string account_id;
  browser_protocol::LeaseBinding lease;
  std::shared_ptr<const browser_protocol::StartAccountRequest> request;
};

// The public record of one ephemeral session.
struct EphemeralSessionSnapshot {
  std::string session_id;
  RuntimeStatus status = RuntimeStatus::running;
  bool headless = false;
  browser_protocol::EnvironmentOs environment_os = browser_protocol::EnvironmentOs::macos;
  std::string fingerprint_id;
  std::uint64_t idle_timeout_secs = 0;
  std::uint64_t expires_at_ms = 0;
};

// {"sessionId","status","headless","environmentOs","fingerprintId",
// "idleTimeoutSecs","expiresAtMs"} in this order.
common::json::OrderedJson to_json(const EphemeralSessionSnapshot& snapshot);
common::json::OrderedJson to_json(const std::vector<EphemeralSessionSnapshot>& snapshots);

// One running ephemeral session. Dropping it kills a browser that still runs
// and closes the gateway.
struct EphemeralEntry {
  EphemeralSessionSnapshot snapshot;
  ChildProcess child;
  std::shared_ptr<ProxyGateway> gateway;
  std::shared_ptr<const browser_protocol::StartAccountRequest> request;
  std::uint32_t pid = 0;
  std::optional<std::uint32_t> window;
  std::chrono::seconds idle_timeout{0};
  std::chrono::steady_clock::time_point deadline;
};

// The lengths the runtime waits. Tests shorten them; the program uses the
// defaults.
struct RuntimeTimings {
  std::chrono::milliseconds lease{60'000};          // a lease lasts this long after its last renewal
  std::chrono::milliseconds watcher_tick{1'000};    // lease and idle watchers wake this often
  std::chrono::milliseconds stop_grace{10'000};     // SIGTERM to SIGKILL
  std::chrono::milliseconds orderly_stop{5'000};    // part of stop_grace an account browser has to quit by itself
  std::chrono::milliseconds helpers_end{2'000};     // what is left of a stopped browser's group has to end by then
  std::chrono::milliseconds early_exit_check{350};  // launch to the first look at the browser
  std::chrono::seconds idle_minimum{30};            // ephemeral idle timeouts are clamped into
  std::chrono::seconds idle_maximum{3'600};         //   [idle_minimum, idle_maximum]
  std::chrono::seconds idle_default{300};
};

inline constexpr std::size_t kEphemeralSessionLimit = 16;

// The text of a restore refused because a browser may use the profile.
inline constexpr std::string_view profile_in_use = "账号浏览器正在使用浏览器数据，无法恢复";

// A set of ids under a mutex that is poisoned for good when a holder fails
// (throws) while holding it.
class ClaimSet {
 public:
  // Inserts `id`; true only when it was not there. False when poisoned.
  bool claim(const std::string& id);
  // Whether `id` is claimed; true when poisoned.
  bool contains(const std::string& id);
  // Removes `id` unless poisoned.
  void release(const std::string& id);
  bool poisoned();

  // Runs `work` on the set under the mutex; an exception escaping `work`
  // poisons the set. Returns false without running `work` when poisoned.
  template <class F>
  bool with_set(F&& work) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    try {
      work(ids_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  std::unordered_set<std::string> ids_;
};

// Releases a start claim when dropped, on every path out of a start.
class StartingGuard {
 public:
  StartingGuard(std::string id, std::shared_ptr<ClaimSet> set) : id_(std::move(id)), set_(std::move(set)) {}
  StartingGuard(StartingGuard&&) noexcept = default;
  StartingGuard& operator=(StartingGuard&& other) noexcept {
    if (this != &other) {
      release();
      id_ = std::move(other.id_);
      set_ = std::move(other.set_);
    }
    return *this;
  }
  ~StartingGuard() { release(); }

 private:
  void release() {
    if (set_) set_->release(id_);
    set_.reset();
  }
  std::string id_;
  std::shared_ptr<ClaimSet> set_;
};

using AccountTable = common::RwLock<std::unordered_map<std::string, RuntimeEntry>>;
using EphemeralTable = common::RwLock<std::unordered_map<std::string, std::unique_ptr<EphemeralEntry>>>;

class RuntimeRegistry {
 public:
  static RuntimeRegistry with_browser(std::optional<std::filesystem::path> browser_path,
                                      BrowserBuild build = BrowserBuild::other);

  BrowserLauncher& launcher() { return *launcher_; }

  const RuntimeTimings& timings() const { return timings_; }
  void set_timings(const RuntimeTimings& timings) { timings_ = timings; }
  void set_window_capture(window_lookup::Capture capture) { capture_ = std::move(capture); }
  // The proxy preflight's check host (the program's own unless tests say).
  void set_proxy_endpoints(proxy::ProxyEndpoints endpoints) { proxy_endpoints_ = std::move(endpoints); }

  // Account browsers (account_browsers.cpp).
  // Starts the account's browser under its lease: gateway, claim, profile
  // preparation, cookie import, launch, the early-exit check, registration
  // and its lease watcher.
  Task<RuntimeResult<RuntimeSnapshot>> start(
      const std::shared_ptr<const browser_protocol::StartAccountRequest>& request);
  // Settles every entry (ended process, closed window) and lists them all.
  Task<std::vector<RuntimeSnapshot>> snapshot();
  // Whether an account browser is starting or running, after the same
  // settling as `snapshot`; disposable sessions do not count.
  Task<bool> account_browser_active();
  // Stops the account's browser, checking the lease when one is given.
  Task<RuntimeResult<RuntimeSnapshot>> stop_checked(const std::string& account_id,
                                                    const std::optional<browser_protocol::LeaseBinding>& lease);
  // Every account browser whose status is "running", in table order.
  Task<std::vector<RunningAccount>> running_accounts();
  // Pushes the lease deadline of a running browser with exactly this lease.
  Task<RuntimeResult<void>> renew_lease(const std::string& account_id, const browser_protocol::LeaseBinding& lease);

  // Ephemeral sessions (ephemeral_sessions.cpp).
  Task<RuntimeResult<EphemeralSessionSnapshot>> start_ephemeral(
      const std::shared_ptr<const browser_protocol::StartAccountRequest>& request,
      std::optional<std::uint64_t> idle_timeout_secs);
  // Settles every session (ended process, closed window) and lists the rest.
  Task<std::vector<EphemeralSessionSnapshot>> ephemeral_sessions();
  Task<RuntimeResult<void>> stop_ephemeral(const std::string& session_id);
  // Empties the session table, then stops every session taken out (SIGTERM,
  // the grace period, SIGKILL) and removes its folder; failures are ignored.
  Task<void> stop_all_ephemeral();
  // Whether automation may address this session id: a running account
  // browser's lease session or a live ephemeral session, whose idle deadline
  // it pushes (the keep-alive).
  Task<bool> has_running_session(const std::string& session_id);

  // Claims the start of an account; the caller builds a StartingGuard on true.
  bool claim_start(const std::string& account_id) { return starting_->claim(account_id); }
  // Whether a start of the account is under way (true once poisoned).
  bool is_starting(const std::string& account_id) { return starting_->contains(account_id); }

  // The profile of an account browser (profile_claims.cpp).
  // Claims the account's start for a whole restore, so no browser can start
  // on a half-replaced profile. Refused with `profile_in_use` while a start of
  // the account is under way, its cookies are being exported, or its browser
  // has not ended.
  Task<std::expected<StartingGuard, std::string>> claim_profile_for_restore(std::string account_id);
  // The cookie export that precedes a commit: checks the account's entry
  // (present, same lease, browser ended, no start or export under way), marks
  // it as exporting while the headless cookie session writes the cookie
  // snapshot into the profile the browser was started with, and clears the
  // mark afterwards. An ephemeral entry has nothing to export.
  Task<RuntimeResult<void>> export_session_cookies(std::string account_id, browser_protocol::LeaseBinding lease);
  // Before a commit of `profile` while this run has no browser of the
  // account: a browser that an earlier run left on the profile (the program
  // was killed) is ended in order first, so that what it wrote as it quit is
  // packed and nothing writes into the profile meanwhile. When an earlier run
  // of this program started it, its cookies are then exported into the
  // profile's cookie snapshot as a stop exports them, so the commit carries
  // that session's cookies; the answer is that export's outcome (refused
  // while the browser outlives its kill). With no browser on the profile at
  // all, its cookie databases are exported the same way when they are newer
  // than the snapshot (`user_data::cookie_store_newer_than_snapshot`): a
  // killed run's browser ended on its own. None when nothing was exported
  // here, also when an import of the snapshot was cut off in the profile
  // (`cookies::import_under_way`). The account's start is claimed for that
  // time; with a start under way nothing is done.
  Task<std::optional<RuntimeResult<void>>> export_cookies_of_earlier_run(std::string account_id, std::string profile);
  // Puts `entry` in the account table in place of its account's entry, as a
  // start does; tests stand a plain process in for a browser with it.
  Task<void> put_account_entry(RuntimeEntry entry);

 private:
  RuntimeRegistry(std::optional<std::filesystem::path> browser_path, BrowserBuild build);
  // The window list for a listing, read only when it holds a visible browser
  // whose window is to be checked: a capture is a run of round trips to the
  // display, and the page lists the browsers every second.
  std::optional<window_lookup::WindowSnapshot> windows_for(bool any_visible) const {
    return any_visible ? capture_() : std::nullopt;
  }
  // Ends a browser still running on the profile that this run did not start
  // (an earlier run's, or one started by hand), saying on standard error what
  // it found (account_browsers.cpp).
  struct LeftoverProfile {
    std::string account_id;
    std::string user_data_path;
    browser_protocol::UserDataMode user_data_mode;
  };
  // The browser found and how it ended; none when none was found.
  struct EndedLeftover {
    LeftoverBrowser browser;
    LeftoverEnd end;
  };
  Task<std::optional<EndedLeftover>> end_leftover_browser_of(const LeftoverProfile& request);

  std::shared_ptr<BrowserLauncher> launcher_;
  std::shared_ptr<AccountTable> account_entries_;
  std::shared_ptr<EphemeralTable> ephemeral_entries_;
  std::shared_ptr<ClaimSet> starting_;
  std::shared_ptr<ClaimSet> ephemeral_starting_;
  RuntimeTimings timings_;
  proxy::ProxyEndpoints proxy_endpoints_ = proxy::ProxyEndpoints::program();
  window_lookup::Capture capture_ = window_lookup::capture;
};

// Milliseconds since the Unix epoch of `now` (zero before the epoch) plus
// `after`, rounded down. An overflow ends the program ("overflow when adding
// durations").
std::uint64_t epoch_ms_after(std::chrono::nanoseconds after,
                             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace runtime_engine
