// What the program needs to save and give back an account's lease by itself
// when it must end (a signal): the service address and bearer token that the
// front end handed to the account's restore and media session, and the
// revision the restore was granted. Kept in memory only, never written out.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace shell {

struct ServiceAccess {
  std::string api_base_url;
  std::string auth_token;
};

class SyncAccess {
 public:
  // A restore of the account's profile succeeded at `granted_revision`.
  void restored(const std::string& account_id, ServiceAccess access, std::uint64_t granted_revision);
  // The front end configured the media session of a browser session.
  void media_configured(const std::string& session_id, ServiceAccess access);

  // The access for an account browser running under the lease session
  // `session_id`: the media session's, else the restore's.
  std::optional<ServiceAccess> access_for(const std::string& account_id, const std::string& session_id) const;
  // The revision the account's last restore was granted.
  std::optional<std::uint64_t> granted_revision(const std::string& account_id) const;

 private:
  struct Restored {
    ServiceAccess access;
    std::uint64_t revision = 0;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Restored> restored_;
  std::unordered_map<std::string, ServiceAccess> sessions_;
};

}  // namespace shell
