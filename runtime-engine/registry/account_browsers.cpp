// Account browsers: start under a lease, the lease watcher, the settling
// snapshot, the checked stop and the lease renewal.
#include <algorithm>
#include <iostream>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "common/io/files.hpp"
#include "runtime-engine/browser/leftover_browser.hpp"
#include "runtime-engine/cookies/cookies.hpp"
#include "runtime-engine/ephemeral/session_folders.hpp"
#include "runtime-engine/registry/launch_steps.hpp"
#include "runtime-engine/registry/proxy_gateway_link.hpp"
#include "runtime-engine/registry/registry.hpp"
#include "runtime-engine/user-data/restore_recovery.hpp"
#include "runtime-engine/user-data/sync_state.hpp"

namespace runtime_engine {

namespace {

using browser_protocol::LeaseBinding;
using browser_protocol::StartAccountRequest;
using browser_protocol::UserDataMode;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kLeaseMismatch = "runtime lease does not match active session";

bool valid_lease(const LeaseBinding& lease) {
  return !lease.lease_id.empty() && !lease.session_id.empty() && !lease.device_id.empty() && lease.fencing_token != 0;
}

// The entry's browser has ended or was killed: it is "exited", its gateway
// closes and its ephemeral folder goes.
void settle_exited(RuntimeEntry& entry) {
  entry.snapshot.status = RuntimeStatus::exited;
  entry.gateway.reset();
  (void)ephemeral::cleanup(*entry.request);
}

// One watcher per registered browser: once the lease deadline has passed, an
// ended browser is marked exited and a running one is killed.
Task<void> lease_watcher(std::shared_ptr<AccountTable> table, std::string account_id, std::string session_id,
                         RuntimeTimings timings) {
  for (;;) {
    co_await sleep_for(timings.watcher_tick);
    auto entries = co_await table->write();
    auto found = entries->find(account_id);
    if (found == entries->end()) co_return;
    RuntimeEntry& entry = found->second;
    if (entry.lease.session_id != session_id || entry.snapshot.status != RuntimeStatus::running) co_return;
    if (Clock::now() < entry.lease_deadline) continue;
    if (std::holds_alternative<ChildEnded>(entry.child.poll()) || co_await kill_and_reap(entry.child)) {
      settle_exited(entry);
      co_return;
    }
  }
}

}  // namespace

Task<std::optional<RuntimeRegistry::EndedLeftover>> RuntimeRegistry::end_leftover_browser_of(
    const LeftoverProfile& request) {
  auto leftover = leftover_browser(request.user_data_path);
  if (!leftover) co_return std::nullopt;
  const LeftoverEnd end =
      co_await end_leftover_browser(leftover->pid, timings_.orderly_stop, timings_.stop_grace, timings_.helpers_end);
  std::cerr << leftover_line(*leftover, fmt::format("the profile of account {}", request.account_id), end);
  // What it wrote as it ended is newer than the profile's cookie snapshot,
  // which a start would otherwise put back over it: its cookie databases count
  // as current, as after a commit whose export failed. The profile stays
  // marked as holding data to upload.
  if (end != LeftoverEnd::survived && request.user_data_mode == UserDataMode::persistent) {
    if (auto kept = cookies::keep_local_store(request.user_data_path); !kept) {
      std::cerr << fmt::format("cookie state of {} not kept: {}\n", request.account_id, kept.error().display());
    }
  }
  co_return EndedLeftover{std::move(*leftover), end};
}

Task<RuntimeResult<RuntimeSnapshot>> RuntimeRegistry::start(const std::shared_ptr<const StartAccountRequest>& request) {
  const StartAccountRequest& req = *request;
  if (!valid_lease(req.lease))
    co_return std::unexpected(RuntimeError::launch_failed("valid account lease is required"));

  auto gateway_started = co_await start_gateway(req.connection, proxy_endpoints_);
  if (!gateway_started) co_return std::unexpected(gateway_started.error());
  std::shared_ptr<ProxyGateway> gateway = std::move(*gateway_started);

  std::optional<StartingGuard> guard;
  {
    auto entries = co_await account_entries_->write();
    if (auto found = entries->find(req.account_id); found != entries->end()) {
      RuntimeEntry& existing = found->second;
      if (existing.exporting) co_return std::unexpected(RuntimeError::already_running());
      ChildPoll polled = existing.child.poll();
      if (auto* failed = std::get_if<ChildCheckFailed>(&polled))
        co_return std::unexpected(RuntimeError::launch_failed(common::files::error_text(failed->error)));
      if (std::holds_alternative<ChildRunning>(polled)) co_return std::unexpected(RuntimeError::already_running());
      existing.snapshot.status = RuntimeStatus::exited;
    }
    if (!claim_start(req.account_id)) co_return std::unexpected(RuntimeError::already_running());
    guard.emplace(req.account_id, starting_);
  }

  // Named first: an aggregate made inside a co_await expression is destroyed
  // twice under GCC 12 (CONTRIBUTING.md, "Coroutines under GCC 12").
  const LeftoverProfile leftover{req.account_id, req.user_data_path, req.user_data_mode};
  (void)co_await end_leftover_browser_of(leftover);
  if (auto prepared = ephemeral::prepare(req); !prepared)
    co_return std::unexpected(RuntimeError::launch_failed(prepared.error()));
  if (req.user_data_mode == UserDataMode::persistent) {
    // A restore of this profile cut off earlier is finished or undone first.
    if (auto whole = user_data::finish_interrupted_restore_of(req.user_data_path); !whole)
      co_return std::unexpected(RuntimeError::launch_failed(whole.error()));
    if (auto dirty = user_data::mark_profile_dirty(req.user_data_path); !dirty)
      co_return std::unexpected(RuntimeError::launch_failed(dirty.error()));
    auto imported = co_await cookies::import(*launcher_, req);
    if (!imported) {
      std::cerr << fmt::format("cookie import failed for {}: {}\n", req.account_id, imported.error().display());
    }
  }

  auto launched = co_await launch_and_check(*launcher_, req, gateway, timings_.early_exit_check);
  if (!launched) co_return std::unexpected(launched.error());

  RuntimeSnapshot snapshot{req.account_id, RuntimeStatus::running, req.lease.lease_id, req.lease.session_id,
                           req.lease.fencing_token};
  {
    auto entries = co_await account_entries_->write();
    RuntimeEntry entry{std::move(launched->child),
                       snapshot,
                       req.lease,
                       std::move(gateway),
                       std::nullopt,
                       Clock::now() + timings_.lease,
                       request,
                       launched->pid,
                       false};
    entries->insert_or_assign(req.account_id, std::move(entry));
  }
  auto executor = co_await boost::asio::this_coro::executor;
  auto watcher = lease_watcher(account_entries_, req.account_id, req.lease.session_id, timings_);
  boost::asio::co_spawn(executor, std::move(watcher), boost::asio::detached);
  co_return snapshot;
}

Task<std::vector<RuntimeSnapshot>> RuntimeRegistry::snapshot() {
  auto entries = co_await account_entries_->write();
  auto windows = windows_for(std::ranges::any_of(*entries, [](const auto& item) {
    return item.second.snapshot.status == RuntimeStatus::running && !item.second.request->headless;
  }));
  std::vector<RuntimeSnapshot> list;
  for (auto& [account_id, entry] : *entries) {
    if (entry.snapshot.status == RuntimeStatus::running) {
      auto closed = co_await settle_by_window(entry.child, entry.pid, entry.request->headless, entry.window, windows);
      if (closed) settle_exited(entry);
    }
  }
  for (const auto& [account_id, entry] : *entries) list.push_back(entry.snapshot);
  co_return list;
}

Task<bool> RuntimeRegistry::account_browser_active() {
  auto accounts = co_await snapshot();
  co_return std::ranges::any_of(accounts, [](const RuntimeSnapshot& account) {
    return account.status == RuntimeStatus::starting || account.status == RuntimeStatus::running;
  });
}

Task<RuntimeResult<RuntimeSnapshot>> RuntimeRegistry::stop_checked(const std::string& account_id,
                                                                   const std::optional<LeaseBinding>& lease) {
  // The browser quits under the table's lock. Its helpers may outlive it and
  // go on writing into the profile, so what is left of its process group is
  // ended before the stop answers, but with the lock released: other
  // operations on the table go on meanwhile. Until then the account's start
  // claim keeps starts, restores and cookie exports off the profile, and a
  // second stop waits for the first one's end of the group.
  std::shared_ptr<common::RwGate> group_end;
  std::optional<common::RwGate::Guard> ending;
  std::optional<StartingGuard> claim;
  std::uint32_t pid = 0;
  RuntimeSnapshot stopped;
  {
    auto entries = co_await account_entries_->write();
    auto found = entries->find(account_id);
    if (found == entries->end()) co_return std::unexpected(RuntimeError::not_running());
    RuntimeEntry& entry = found->second;
    if (lease && *lease != entry.lease)
      co_return std::unexpected(RuntimeError::stop_failed(std::string(kLeaseMismatch)));
    ChildPoll polled = entry.child.poll();
    if (auto* failed = std::get_if<ChildCheckFailed>(&polled))
      co_return std::unexpected(RuntimeError::stop_failed(common::files::error_text(failed->error)));
    if (std::holds_alternative<ChildRunning>(polled)) {
      auto stopped = co_await stop_account_browser(entry.child, entry.pid, timings_.orderly_stop, timings_.stop_grace);
      if (!stopped) co_return std::unexpected(stopped.error());
    }
    entry.snapshot.status = RuntimeStatus::stopped;
    entry.gateway.reset();
    stopped = entry.snapshot;
    group_end = entry.group_end;
    pid = entry.pid;
    ending = group_end->try_write();
    if (ending && claim_start(account_id)) claim.emplace(account_id, starting_);
  }
  if (ending) {
    (void)co_await end_process_group(pid, timings_.helpers_end);
  } else {
    (void)co_await group_end->read();
  }

  auto entries = co_await account_entries_->write();
  auto found = entries->find(account_id);
  // A start that replaced the entry meanwhile has made its folders anew.
  if (found == entries->end() || found->second.group_end != group_end) co_return stopped;
  if (auto removed = ephemeral::cleanup(*found->second.request); !removed)
    co_return std::unexpected(RuntimeError::stop_failed(removed.error()));
  co_return stopped;
}

Task<std::vector<RunningAccount>> RuntimeRegistry::running_accounts() {
  auto entries = co_await account_entries_->write();
  std::vector<RunningAccount> running;
  for (const auto& [account_id, entry] : *entries) {
    if (entry.snapshot.status == RuntimeStatus::running) running.push_back({account_id, entry.lease, entry.request});
  }
  co_return running;
}

Task<RuntimeResult<void>> RuntimeRegistry::renew_lease(const std::string& account_id, const LeaseBinding& lease) {
  auto entries = co_await account_entries_->write();
  auto found = entries->find(account_id);
  if (found == entries->end()) co_return std::unexpected(RuntimeError::not_running());
  RuntimeEntry& entry = found->second;
  if (entry.snapshot.status != RuntimeStatus::running || entry.lease != lease)
    co_return std::unexpected(RuntimeError::launch_failed(std::string(kLeaseMismatch)));
  entry.lease_deadline = Clock::now() + timings_.lease;
  co_return RuntimeResult<void>{};
}

}  // namespace runtime_engine
