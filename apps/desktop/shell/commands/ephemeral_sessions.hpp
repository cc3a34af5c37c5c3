// Ephemeral session commands, each under the operation gate for reading:
//   "start_ephemeral_session" {request, idleTimeoutSecs?}: the new session's
//     snapshot (refused once the exit has been approved)
//   "list_ephemeral_sessions" {}: the live sessions' snapshots
//   "stop_ephemeral_session" {sessionId}: null
#pragma once

#include <vector>

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

std::vector<Command> ephemeral_session_commands();

}  // namespace shell::commands
