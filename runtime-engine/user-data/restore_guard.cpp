/*
 * Refuses a restore while the account's browser may touch the profile, and otherwise claims the
 * account's start and returns the StartingGuard for it.
 */
#include "runtime-engine/user-data/restore_guard.hpp"

#include <variant>

namespace runtime_engine::user_data {

namespace {

// A running entry counts as in use until polling its child shows it ended; other statuses do not
// count.
bool may_use_profile(RuntimeEntry& entry) {
  if (entry.exporting || entry.snapshot.status == RuntimeStatus::starting) return true;
  if (entry.snapshot.status != RuntimeStatus::running) return false;
  return !std::holds_alternative<ChildEnded>(entry.child.poll());
}

}  // namespace

boost::asio::awaitable<std::expected<StartingGuard, std::string>> claim_profile_for_restore(RuntimeRegistry& registry,
                                                                                            std::string account_id) {
  auto table = co_await registry.account_entries()->write();
  if (auto it = table->find(account_id); it != table->end() && may_use_profile(it->second)) {
    co_return std::unexpected(std::string(profile_in_use));
  }
  // A failed claim is reported with the same profile_in_use text.
  if (!registry.claim_start(account_id)) co_return std::unexpected(std::string(profile_in_use));
  co_return StartingGuard(account_id, registry.starting());
}

}  // namespace runtime_engine::user_data
