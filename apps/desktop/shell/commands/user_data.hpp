// The profile-data commands: "commit_account_user_data" stores an account's
// profile as the next revision in the organisation's service,
// "restore_account_user_data" replaces the local profile with the service's
// revision.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "apps/desktop/shell/lib/dispatcher.hpp"
#include "browser-protocol/records.hpp"

namespace shell::commands {

// One commit of an account's profile.
struct CommitRequest {
  std::string account_id;
  std::string profile;
  std::string browser_version;
  std::uint64_t base_revision = 0;
  browser_protocol::LeaseBinding lease;
  std::string api_base_url;
  std::string auth_token;
};

// The cookie export of the ended browser (a failure leaves its lines on
// standard error and the commit goes on), then the commit: the new revision,
// or the message. The caller holds the operation gate.
boost::asio::awaitable<std::expected<std::uint64_t, std::string>> commit_profile(Context& ctx, CommitRequest request);

Command commit_account_user_data();
Command restore_account_user_data();

}  // namespace shell::commands
