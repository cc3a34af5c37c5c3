// The three groups the catalogue is assembled from (internal to the catalogue).
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

namespace desktop_mcp::protocol {

// The account, disposable-session and browser tools (the first 13).
std::vector<nlohmann::json> browser_tools();

}  // namespace desktop_mcp::protocol
