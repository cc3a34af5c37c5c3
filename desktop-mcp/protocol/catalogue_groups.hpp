// The groups the tool entries are assembled from (internal to the protocol
// library), each in catalogue order.
#pragma once

#include <vector>

#include "desktop-mcp/protocol/tool_entry.hpp"

namespace desktop_mcp::protocol {

// The account, disposable-session and browser tools (the first 13).
std::vector<ToolEntry> browser_entries();
// The tool of the page actions, with the list of those actions.
ToolEntry browser_action_entry();
// The eight automation-script tools.
std::vector<ToolEntry> automation_entries();
// The eight content-library tools.
std::vector<ToolEntry> content_entries();

// The browser target and tab members of the observing and acting tools:
// "accountId" (any text), "sessionId" (a UUID) and "tabId".
Json browser_target_properties();

}  // namespace desktop_mcp::protocol
