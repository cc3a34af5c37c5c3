// Shapes the front end's answer to one tool request (an execution result:
// "state", "output", "errorCode", "message") as an MCP tool result: content
// blocks, plus "isError": true for failures. Screenshots become image blocks.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop_mcp::protocol {

using Json = nlohmann::json;

// The MCP tool result of one execution result; never fails.
Json tool_result(std::string_view tool, const Json& result);

// The error result for a screenshot answer that is not a usable image.
Json failure();

// The JSON-RPC error answer {"error": {"code", "message"}, "id", "jsonrpc"}.
Json error(const Json& id, int code, std::string_view message);

}  // namespace desktop_mcp::protocol
