// The last start-up work, run once on the main thread when the window layer's
// loop starts and before any window exists: the agent gateway, then the window
// "main" from the configuration. (The browser runtime and the automation
// bridge are started earlier, in `ShellCore::start`.) Independent of the
// window backend: the steps are functions so that tests can watch the order.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "window-layer/app_config.hpp"

namespace shell {

// What the agent gateway's state holds when the gateway could not start.
inline constexpr std::string_view kMcpUnavailableText = "本机 MCP 服务无法启动，请关闭其他 Ostrelin 实例后重启客户端";
// The setup's error when the configuration lists no window.
inline constexpr std::string_view kMissingMainWindowText = "主窗口配置缺失";

struct SetupSteps {
  // Starts the agent gateway and registers `McpState` (holding
  // kMcpUnavailableText when it cannot start); never aborts start-up. Empty
  // until the gateway exists.
  std::function<void(const std::filesystem::path& connections_file)> start_agent_gateway;
  // Creates the window from its configuration.
  std::function<std::expected<void, std::string>(const window_layer::WindowConfig&)> create_window;
};

// Runs the steps in order and stops at the first failure.
std::expected<void, std::string> run_setup(const std::expected<std::filesystem::path, std::string>& app_data_dir,
                                           const window_layer::AppConfig& config, const SetupSteps& steps);

}  // namespace shell
