#include <variant>

#include "runtime-engine/cookies/cookies.hpp"
#include "runtime-engine/registry/registry.hpp"
#include "runtime-engine/user-data/commit_cookie_files.hpp"

namespace runtime_engine {

namespace {

bool may_use_profile(RuntimeEntry& entry) {
  if (entry.exporting || entry.snapshot.status == RuntimeStatus::starting) return true;
  if (entry.snapshot.status != RuntimeStatus::running) return false;
  return !std::holds_alternative<ChildEnded>(entry.child.poll());
}

bool same_lease(const browser_protocol::LeaseBinding& a, const browser_protocol::LeaseBinding& b) {
  return a.lease_id == b.lease_id && a.session_id == b.session_id && a.device_id == b.device_id &&
         a.fencing_token == b.fencing_token;
}

}  // namespace

Task<std::expected<StartingGuard, std::string>> RuntimeRegistry::claim_profile_for_restore(std::string account_id) {
  auto table = co_await account_entries_->write();
  if (auto it = table->find(account_id); it != table->end() && may_use_profile(it->second)) {
    co_return std::unexpected(std::string(profile_in_use));
  }
  if (!claim_start(account_id)) co_return std::unexpected(std::string(profile_in_use));
  co_return StartingGuard(account_id, starting_);
}

Task<RuntimeResult<void>> RuntimeRegistry::export_session_cookies(std::string account_id,
                                                                  browser_protocol::LeaseBinding lease) {
  std::shared_ptr<const browser_protocol::StartAccountRequest> request;
  {
    auto table = co_await account_entries_->write();
    auto it = table->find(account_id);
    if (it == table->end()) co_return std::unexpected(RuntimeError::not_running());
    auto& entry = it->second;
    if (!same_lease(entry.lease, lease)) {
      co_return std::unexpected(RuntimeError::cookie_sync_failed("runtime lease does not match active session"));
    }
    if (entry.request->user_data_mode == browser_protocol::UserDataMode::ephemeral) co_return RuntimeResult<void>{};
    if (entry.exporting || is_starting(account_id) || !std::holds_alternative<ChildEnded>(entry.child.poll())) {
      co_return std::unexpected(RuntimeError::cookie_sync_failed("browser is still using the profile"));
    }
    entry.exporting = true;
    request = entry.request;
  }
  auto exported = co_await cookies::export_cookies(*launcher_, *request);
  {
    auto table = co_await account_entries_->write();
    if (auto it = table->find(account_id); it != table->end()) it->second.exporting = false;
  }
  co_return exported;
}

Task<std::optional<RuntimeResult<void>>> RuntimeRegistry::export_cookies_of_earlier_run(std::string account_id,
                                                                                        std::string profile) {
  std::optional<StartingGuard> claim;
  {
    auto table = co_await account_entries_->write();
    if (table->contains(account_id) || !claim_start(account_id)) co_return std::nullopt;
    claim.emplace(account_id, starting_);
  }
  // Named first (CONTRIBUTING.md, "Coroutines under GCC 12").
  const LeftoverProfile leftover{account_id, profile, browser_protocol::UserDataMode::persistent};
  auto ended = co_await end_leftover_browser_of(leftover);
  if (ended) {
    // Under the import mark it is the headless browser of an import that the
    // kill cut off: the databases hold part of the snapshot at most.
    if (!ended->browser.from_earlier_run || cookies::import_under_way(profile)) co_return std::nullopt;
    if (ended->end == LeftoverEnd::survived) {
      co_return RuntimeResult<void>(
          std::unexpected(RuntimeError::cookie_sync_failed("browser is still using the profile")));
    }
    // The session it ran is newer than the profile's cookie snapshot, which
    // another device would otherwise put back over its cookies.
    co_return co_await cookies::export_leftover_cookies(*launcher_, profile, std::move(ended->browser.cache_path));
  }
  // No browser uses the profile, and none can start on it while the claim is
  // held. An earlier run's browser that ended on its own (the run was killed
  // and the browser closed, or the machine went down) left its cookies in the
  // databases alone; they are exported the same way when they are newer than
  // the snapshot.
  if (!user_data::cookie_store_newer_than_snapshot(profile)) co_return std::nullopt;
  co_return co_await cookies::export_stored_cookies(*launcher_, profile);
}

Task<void> RuntimeRegistry::put_account_entry(RuntimeEntry entry) {
  auto table = co_await account_entries_->write();
  std::string account_id = entry.snapshot.account_id;
  table->insert_or_assign(std::move(account_id), std::move(entry));
}

}  // namespace runtime_engine
