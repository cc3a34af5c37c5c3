/*
 * Keeps two maps under one mutex: restore data keyed by account id, and media-session access keyed
 * by session id. Each recorder overwrites any earlier value for the same key. Lookups return
 * copies, so callers keep no reference into the maps.
 */
#include "apps/desktop/shell/state/sync_access.hpp"

namespace shell {

void SyncAccess::restored(const std::string& account_id, ServiceAccess access, std::uint64_t granted_revision) {
  std::lock_guard lock(mutex_);
  restored_.insert_or_assign(account_id, Restored{std::move(access), granted_revision});
}

void SyncAccess::media_configured(const std::string& session_id, ServiceAccess access) {
  std::lock_guard lock(mutex_);
  sessions_.insert_or_assign(session_id, std::move(access));
}

std::optional<ServiceAccess> SyncAccess::access_for(const std::string& account_id,
                                                    const std::string& session_id) const {
  std::lock_guard lock(mutex_);
  // The session entry wins, so a media configuration overrides the restore's access for that
  // browser. The account's restore access is used only when the session has none.
  if (auto session = sessions_.find(session_id); session != sessions_.end()) return session->second;
  if (auto account = restored_.find(account_id); account != restored_.end()) return account->second.access;
  return std::nullopt;
}

std::optional<std::uint64_t> SyncAccess::granted_revision(const std::string& account_id) const {
  std::lock_guard lock(mutex_);
  // Only restores set a revision; media_configured never affects this answer.
  if (auto account = restored_.find(account_id); account != restored_.end()) return account->second.revision;
  return std::nullopt;
}

}  // namespace shell
