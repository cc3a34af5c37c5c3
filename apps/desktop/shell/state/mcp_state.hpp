// The agent gateway as start-up left it: the started server, or the text every
// gateway command rejects with when it could not start. Set once, never changed.
#pragma once

#include <string>
#include <variant>

#include "desktop-mcp/lib/server.hpp"

namespace shell {

inline constexpr std::string_view kMcpStartFailure = "本机 MCP 服务无法启动，请关闭其他 Ostrelin 实例后重启客户端";

struct McpState {
  std::variant<std::string, desktop_mcp::Server> gateway;

  const desktop_mcp::Server* server() const { return std::get_if<desktop_mcp::Server>(&gateway); }
  const std::string& failure() const { return std::get<std::string>(gateway); }
};

}  // namespace shell
