// The front end's side of the agent gateway: the heartbeat of the signed-in
// identity, polling and answering queued tool requests, the status,
// connecting and revoking agent clients, and uploading media for an agent.
#pragma once

#include <vector>

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

// "mcp_heartbeat", "mcp_next_request", "mcp_complete", "mcp_request_active",
// "mcp_status", "mcp_connect", "mcp_revoke", "mcp_upload_media".
std::vector<Command> mcp();

}  // namespace shell::commands
