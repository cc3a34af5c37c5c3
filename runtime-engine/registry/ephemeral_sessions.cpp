// Ephemeral sessions: disposable browsers kept alive by automation commands,
// with the limit of concurrent sessions, the idle watcher, the settling list,
// the stops and the keep-alive.
#include <algorithm>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "common/io/files.hpp"
#include "runtime-engine/ephemeral/session_folders.hpp"
#include "runtime-engine/registry/launch_steps.hpp"
#include "runtime-engine/registry/proxy_gateway_link.hpp"
#include "runtime-engine/registry/registry.hpp"

namespace runtime_engine {

namespace {

using browser_protocol::StartAccountRequest;
using Clock = std::chrono::steady_clock;

// Keeps two forms of the same idle deadline: a steady-clock time that the watcher compares
// against, and wall-clock milliseconds that the snapshot reports.
void push_deadline(EphemeralEntry& entry) {
  entry.deadline = Clock::now() + entry.idle_timeout;
  entry.snapshot.expires_at_ms = epoch_ms_after(entry.idle_timeout);
}

// Ends a session whose browser is gone: gateway closed, what is left of its
// process group ended, folder removed.
Task<void> release_session(EphemeralEntry& entry, std::chrono::milliseconds helpers_end) {
  // Releasing the gateway first stops the proxy traffic; leftover helpers are then ended before
  // the folder is removed, so they cannot write into it while or after it is deleted.
  entry.gateway.reset();
  (void)co_await end_process_group(entry.pid, helpers_end);
  (void)ephemeral::cleanup(*entry.request);
}

// One watcher per session: removes it once its browser has ended, or kills it
// once it has been idle past its deadline.
Task<void> idle_watcher(std::shared_ptr<EphemeralTable> table, std::string session_id, RuntimeTimings timings) {
  for (;;) {
    co_await sleep_for(timings.watcher_tick);
    // The write lock is held through the poll, the kill and the release, so other operations on
    // the table wait until this tick is done.
    auto entries = co_await table->write();
    auto found = entries->find(session_id);
    // A missing entry means a stop or the listing already took the session out, so the watcher
    // ends.
    if (found == entries->end()) co_return;
    EphemeralEntry& entry = *found->second;
    bool over = std::holds_alternative<ChildEnded>(entry.child.poll());
    if (!over) {
      if (Clock::now() < entry.deadline) continue;
      // The browser is polled once more at the deadline; if it exited during the tick it is not
      // killed. If the kill fails, the next tick tries again.
      over = std::holds_alternative<ChildEnded>(entry.child.poll()) || co_await kill_and_reap(entry.child);
      if (!over) continue;
    }
    co_await release_session(entry, timings.helpers_end);
    entries->erase(found);
    co_return;
  }
}

// A missing request takes the default; otherwise the request is clamped into the configured range,
// so with a minimum of 60 and a maximum of 3600, a request of 5 becomes 60 and one of 90000
// becomes 3600.
std::chrono::seconds clamp_idle(std::optional<std::uint64_t> requested, const RuntimeTimings& timings) {
  if (!requested) return timings.idle_default;
  const auto low = static_cast<std::uint64_t>(timings.idle_minimum.count());
  const auto high = static_cast<std::uint64_t>(timings.idle_maximum.count());
  return std::chrono::seconds(std::clamp(*requested, low, high));
}

// Stops one session taken out of the table: SIGTERM unless it has ended, the
// gateway closed, the folder removed.
Task<RuntimeResult<void>> stop_session(EphemeralEntry& entry, const RuntimeTimings& timings) {
  // Called only on an entry already removed from the table, so the waits below happen without
  // holding the table lock.
  ChildPoll polled = entry.child.poll();
  if (auto* failed = std::get_if<ChildCheckFailed>(&polled))
    co_return std::unexpected(RuntimeError::stop_failed(common::files::error_text(failed->error)));
  if (std::holds_alternative<ChildRunning>(polled)) {
    auto stopped = co_await stop_browser(entry.child, entry.pid, timings.stop_grace);
    if (!stopped) co_return std::unexpected(stopped.error());
  }
  entry.gateway.reset();
  // The browser's helpers may outlive it and write into the folder.
  (void)co_await end_process_group(entry.pid, timings.helpers_end);
  if (auto removed = ephemeral::cleanup(*entry.request); !removed)
    co_return std::unexpected(RuntimeError::stop_failed(removed.error()));
  co_return RuntimeResult<void>{};
}

}  // namespace

Task<RuntimeResult<EphemeralSessionSnapshot>> RuntimeRegistry::start_ephemeral(
    const std::shared_ptr<const StartAccountRequest>& request, std::optional<std::uint64_t> idle_timeout_secs) {
  const StartAccountRequest& req = *request;
  const std::string& session_id = req.lease.session_id;
  // An ephemeral session needs a session id, ephemeral user-data mode and a non-empty fingerprint
  // seed; otherwise it is refused before any resource is taken.
  if (session_id.empty() || req.user_data_mode != browser_protocol::UserDataMode::ephemeral || !req.fingerprint_seed ||
      req.fingerprint_seed->empty()) {
    co_return std::unexpected(
        RuntimeError::launch_failed("ephemeral session requires an isolated session id and fresh fingerprint seed"));
  }
  const std::chrono::seconds idle_timeout = clamp_idle(idle_timeout_secs, timings_);
  // Running the listing first settles and removes ended sessions, so they do not count against the
  // limit below.
  co_await ephemeral_sessions();

  std::optional<StartingGuard> guard;
  {
    auto entries = co_await ephemeral_entries_->read();
    if (entries->contains(session_id)) co_return std::unexpected(RuntimeError::already_running());
    std::optional<RuntimeError> refused;
    // The check and the insert happen together inside with_set, so two starts with the same id, or
    // two that would together exceed the limit, cannot both pass. Sessions already starting and
    // sessions in the table are both counted against kEphemeralSessionLimit.
    bool usable = ephemeral_starting_->with_set([&](auto& ids) {
      if (ids.contains(session_id)) {
        refused = RuntimeError::already_running();
      } else if (ids.size() + entries->size() >= kEphemeralSessionLimit) {
        refused = RuntimeError::launch_failed(
            fmt::format("已达到本机临时浏览器最大并发上限（{}），请先停止不再使用的会话", kEphemeralSessionLimit));
      } else {
        ids.insert(session_id);
      }
    });
    // with_set returning false means the set could not be used, and this is reported separately
    // from a refusal.
    if (!usable) co_return std::unexpected(RuntimeError::launch_failed("runtime lock poisoned"));
    if (refused) co_return std::unexpected(*refused);
    guard.emplace(session_id, ephemeral_starting_);
  }

  auto gateway_started = co_await start_gateway(req.connection, proxy_endpoints_);
  if (!gateway_started) co_return std::unexpected(gateway_started.error());
  std::shared_ptr<ProxyGateway> gateway = std::move(*gateway_started);
  if (auto prepared = ephemeral::prepare(req); !prepared)
    co_return std::unexpected(RuntimeError::launch_failed(prepared.error()));
  auto launched = co_await launch_and_check(*launcher_, req, gateway, timings_.early_exit_check);
  if (!launched) co_return std::unexpected(launched.error());

  // The fingerprint id shown for the session is "fp_" followed by the account id; its idle timeout
  // and expiry come from the clamped value.
  EphemeralSessionSnapshot snapshot{session_id,
                                    RuntimeStatus::running,
                                    req.headless,
                                    req.environment_os,
                                    "fp_" + req.account_id,
                                    static_cast<std::uint64_t>(idle_timeout.count()),
                                    epoch_ms_after(idle_timeout)};
  {
    auto entries = co_await ephemeral_entries_->write();
    auto entry = std::make_unique<EphemeralEntry>(
        EphemeralEntry{snapshot, std::move(launched->child), std::move(gateway), request, launched->pid, std::nullopt,
                       idle_timeout, Clock::now() + idle_timeout});
    // The entry is in the table before its watcher starts, so the watcher's first lookup finds it.
    entries->insert_or_assign(session_id, std::move(entry));
  }
  auto executor = co_await boost::asio::this_coro::executor;
  // The watcher gets its own copy of the table's shared pointer and of the timings, and is
  // detached from this call.
  auto watcher = idle_watcher(ephemeral_entries_, session_id, timings_);
  boost::asio::co_spawn(executor, std::move(watcher), boost::asio::detached);
  co_return snapshot;
}

Task<std::vector<EphemeralSessionSnapshot>> RuntimeRegistry::ephemeral_sessions() {
  auto entries = co_await ephemeral_entries_->write();
  // The window list is asked for only if some session shows a window.
  auto windows =
      windows_for(std::ranges::any_of(*entries, [](const auto& item) { return !item.second->request->headless; }));
  std::vector<std::string> over;
  for (auto& [session_id, entry] : *entries) {
    if (co_await settle_by_window(entry->child, entry->pid, entry->request->headless, entry->window, windows)) {
      co_await release_session(*entry, timings_.helpers_end);
      over.push_back(session_id);
    }
  }
  // Ids are collected and erased after the loop, because erasing inside it would invalidate the
  // range being iterated.
  for (const auto& session_id : over) entries->erase(session_id);
  std::vector<EphemeralSessionSnapshot> list;
  for (const auto& [session_id, entry] : *entries) list.push_back(entry->snapshot);
  co_return list;
}

Task<RuntimeResult<void>> RuntimeRegistry::stop_ephemeral(const std::string& session_id) {
  std::unique_ptr<EphemeralEntry> entry;
  {
    auto entries = co_await ephemeral_entries_->write();
    auto found = entries->find(session_id);
    if (found == entries->end()) co_return std::unexpected(RuntimeError::not_running());
    // Moving the entry out before erasing it lets the stop run after the lock is released; the
    // idle watcher then finds no entry and ends.
    entry = std::move(found->second);
    entries->erase(found);
  }
  auto stopped = co_await stop_session(*entry, timings_);
  co_return stopped;
}

Task<void> RuntimeRegistry::stop_all_ephemeral() {
  std::vector<std::unique_ptr<EphemeralEntry>> taken;
  {
    auto entries = co_await ephemeral_entries_->write();
    for (auto& [session_id, entry] : *entries) taken.push_back(std::move(entry));
    entries->clear();
  }
  for (auto& entry : taken) {
    // Stop errors are ignored here; every session is still released and destroyed, one after
    // another.
    if (!std::holds_alternative<ChildEnded>(entry->child.poll())) {
      (void)co_await stop_browser(entry->child, entry->pid, timings_.stop_grace);
    }
    co_await release_session(*entry, timings_.helpers_end);
    entry.reset();
  }
}

Task<bool> RuntimeRegistry::has_running_session(const std::string& session_id) {
  // Account browsers are checked first, through snapshot(), which also settles their state.
  const auto accounts = co_await snapshot();
  for (const auto& account : accounts) {
    if (account.session_id == session_id && account.status == RuntimeStatus::running) co_return true;
  }
  auto entries = co_await ephemeral_entries_->write();
  auto found = entries->find(session_id);
  if (found == entries->end()) co_return false;
  EphemeralEntry& entry = *found->second;
  // An ended session is cleaned up here rather than reported, and the call answers false.
  if (std::holds_alternative<ChildEnded>(entry.child.poll())) {
    co_await release_session(entry, timings_.helpers_end);
    entries->erase(found);
    co_return false;
  }
  // A lookup that finds a live session counts as activity and pushes its idle deadline forward.
  push_deadline(entry);
  co_return true;
}

}  // namespace runtime_engine
