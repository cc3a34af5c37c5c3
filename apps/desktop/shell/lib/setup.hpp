// Start-up work that runs once on the main thread before the window "main"
// exists, and the rules it follows to find the browser and the automation
// files. Independent of the window backend: the steps are functions so that
// each component plugs in its own start, and tests can watch the order.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "window-layer/app_config.hpp"

namespace shell {

// What the agent gateway's state holds when the gateway could not start.
inline constexpr std::string_view kMcpUnavailableText = "本机 MCP 服务无法启动，请关闭其他 Ostrelin 实例后重启客户端";
// The setup's error when the configuration lists no window.
inline constexpr std::string_view kMissingMainWindowText = "主窗口配置缺失";

// The browser executable: `OSTRELIN_BROWSER_PATH` when set and not empty (not
// checked to exist), else the Chromium build in the resources.
std::filesystem::path browser_executable(const char* override_path, const std::filesystem::path& resource_dir);

struct AutomationPaths {
  std::filesystem::path extension_dir;  // holds manifest.json
  std::filesystem::path native_host;    // the native-messaging host program
};

// The automation files to hand to the browser runtime: both only when the
// extension folder holds a regular "manifest.json" and the native host beside
// the executable is a regular file. Fails when the executable has no parent.
std::expected<std::optional<AutomationPaths>, std::string> automation_paths(const std::filesystem::path& resource_dir,
                                                                            const std::filesystem::path& executable);

// The steps of the setup, in the order they run. Each one not yet provided by
// its component is left empty and skipped.
struct SetupSteps {
  // Removes disposable-session folders that earlier runs left behind.
  std::function<void(const std::filesystem::path& app_data_dir)> reap_ephemeral_sessions;
  // Creates the runtime registry for `browser` and registers `AppState`.
  std::function<void(const std::filesystem::path& browser)> register_app_state;
  // Hands the automation extension and native host to the browser runtime.
  std::function<void(const AutomationPaths&)> configure_automation;
  // Starts the automation bridge and registers it; an error aborts start-up.
  std::function<std::expected<void, std::string>()> start_bridge;
  // Starts the agent gateway and registers `McpState` (its failure text when
  // it cannot start); never aborts start-up.
  std::function<void(const std::filesystem::path& connections_file)> start_agent_gateway;
  // Creates the window from its configuration.
  std::function<std::expected<void, std::string>(const window_layer::WindowConfig&)> create_window;
};

struct SetupInputs {
  std::expected<std::filesystem::path, std::string> app_data_dir;
  std::expected<std::filesystem::path, std::string> resource_dir;
  std::expected<std::filesystem::path, std::string> executable;
  const char* browser_override = nullptr;  // the value of OSTRELIN_BROWSER_PATH
};

// Runs the steps in order and stops at the first failure.
std::expected<void, std::string> run_setup(const SetupInputs& inputs, const window_layer::AppConfig& config,
                                           const SetupSteps& steps);

}  // namespace shell
