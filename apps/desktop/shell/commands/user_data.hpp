// The profile-data commands: "commit_account_user_data" stores an account's
// profile as the next revision in the organisation's service,
// "restore_account_user_data" replaces the local profile with the service's
// revision.
#pragma once

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

Command commit_account_user_data();
Command restore_account_user_data();

}  // namespace shell::commands
