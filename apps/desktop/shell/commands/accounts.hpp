// Account browser commands over the runtime registry, each under the
// operation gate for reading:
//   "start_account" {request}: the new browser's snapshot (refused once the
//     exit has been approved)
//   "stop_account" {accountId, lease?}: the stopped browser's snapshot
//   "get_local_runtime_state" {}: every account browser's snapshot
//   "renew_account_lease" {accountId, lease}: null
//   "account_has_pending_user_data" {accountId}: whether the profile holds
//     data not yet committed
#pragma once

#include <vector>

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

std::vector<Command> account_runtime_commands();

// The refusal of every browser start once the exit has been approved.
CommandError exiting_error();

}  // namespace shell::commands
