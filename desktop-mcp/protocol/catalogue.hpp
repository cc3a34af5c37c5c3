// The tool catalogue offered to agents: 29 constant tool definitions
// ({"annotations"?, "description", "inputSchema", "name"}) in a fixed order,
// made from the tool entries (tool_entry.hpp). The same list answers
// "tools/list" and types the REST API's query parameters.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop_mcp::protocol {

using Json = nlohmann::json;

// The whole catalogue: the account, session and browser tools, then the
// automation-script tools, then the content-library tools.
std::vector<Json> tools();

// The first definition whose "name" equals `name` byte for byte, or none.
std::optional<Json> find_tool(std::string_view name);

// The "tools" array of a "tools/list" result as compact JSON text. The
// catalogue is constant, so the text is built once.
const std::string& tools_list_text();

}  // namespace desktop_mcp::protocol
