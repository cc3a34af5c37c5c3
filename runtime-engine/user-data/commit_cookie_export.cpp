/*
 * Runs the cookie export of a persistent profile before it is committed, guarded by the account's
 * runtime entry. The entry table is checked and the entry marked as exporting under the table's
 * write access. That access is then left while the headless export runs, and taken again to clear
 * the mark. The mark and the start check keep a second export or a browser start from using the
 * profile at the same time.
 */
#include "runtime-engine/user-data/commit_cookie_export.hpp"

#include <variant>

namespace runtime_engine::user_data {

namespace {

// All four lease fields must match; a matching lease id alone is not enough.
bool same_lease(const browser_protocol::LeaseBinding& a, const browser_protocol::LeaseBinding& b) {
  return a.lease_id == b.lease_id && a.session_id == b.session_id && a.device_id == b.device_id &&
         a.fencing_token == b.fencing_token;
}

}  // namespace

boost::asio::awaitable<std::expected<void, RuntimeError>> export_session_cookies(RuntimeRegistry& registry,
                                                                                 std::string account_id,
                                                                                 browser_protocol::LeaseBinding lease) {
  std::shared_ptr<const browser_protocol::StartAccountRequest> request;
  {
    // Checking and setting the mark happen within one hold of the table's write access, so two
    // callers cannot both pass the check.
    auto table = co_await registry.account_entries()->write();
    auto it = table->find(account_id);
    if (it == table->end()) co_return std::unexpected(RuntimeError::not_running());
    auto& entry = it->second;
    if (!same_lease(entry.lease, lease)) {
      co_return std::unexpected(RuntimeError::cookie_sync_failed("runtime lease does not match active session"));
    }
    // Ephemeral profiles succeed without any export and without setting the mark.
    if (entry.request->user_data_mode == browser_protocol::UserDataMode::ephemeral)
      co_return std::expected<void, RuntimeError>{};
    // Refused while another export runs, while a start is under way, or while the child process
    // has not ended.
    if (entry.exporting || registry.is_starting(account_id) ||
        !std::holds_alternative<ChildEnded>(entry.child.poll())) {
      co_return std::unexpected(RuntimeError::cookie_sync_failed("browser is still using the profile"));
    }
    entry.exporting = true;
    request = entry.request;
  }
  // The request is shared, so the export keeps it alive even if the entry leaves the table
  // meanwhile.
  auto exported = co_await export_profile_cookies(registry.launcher(), request);
  {
    auto table = co_await registry.account_entries()->write();
    // The mark is cleared whether or not the export succeeded, and only if the entry still exists.
    if (auto it = table->find(account_id); it != table->end()) it->second.exporting = false;
  }
  co_return exported;
}

}  // namespace runtime_engine::user_data
