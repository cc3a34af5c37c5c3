#include "apps/desktop/shell/lib/setup.hpp"

#include <system_error>

namespace shell {

std::filesystem::path browser_executable(const char* override_path, const std::filesystem::path& resource_dir) {
  if (override_path && *override_path) return override_path;
  return resource_dir / "browser-runtime" / "chromium" / "chrome";
}

std::expected<std::optional<AutomationPaths>, std::string> automation_paths(const std::filesystem::path& resource_dir,
                                                                            const std::filesystem::path& executable) {
  std::filesystem::path folder = executable.parent_path();
  if (folder.empty()) return std::unexpected(std::string("desktop executable has no parent directory"));
  AutomationPaths paths{resource_dir / "automation-extension", folder / "ostrelin-automation-native-host"};
  std::error_code error;
  bool present = std::filesystem::is_regular_file(paths.extension_dir / "manifest.json", error) &&
                 std::filesystem::is_regular_file(paths.native_host, error);
  if (!present) return std::optional<AutomationPaths>{};
  return std::optional<AutomationPaths>{std::move(paths)};
}

std::expected<void, std::string> run_setup(const SetupInputs& inputs, const window_layer::AppConfig& config,
                                           const SetupSteps& steps) {
  if (!inputs.app_data_dir) return std::unexpected(inputs.app_data_dir.error());
  if (steps.reap_ephemeral_sessions) steps.reap_ephemeral_sessions(*inputs.app_data_dir);

  if (!inputs.resource_dir) return std::unexpected(inputs.resource_dir.error());
  std::filesystem::path browser = browser_executable(inputs.browser_override, *inputs.resource_dir);
  if (steps.register_app_state) steps.register_app_state(browser);

  if (!inputs.executable) return std::unexpected(inputs.executable.error());
  auto automation = automation_paths(*inputs.resource_dir, *inputs.executable);
  if (!automation) return std::unexpected(automation.error());
  if (*automation && steps.configure_automation) steps.configure_automation(**automation);

  if (steps.start_bridge) {
    auto started = steps.start_bridge();
    if (!started) return std::unexpected(started.error());
  }
  if (steps.start_agent_gateway) steps.start_agent_gateway(*inputs.app_data_dir / "mcp-connections.json");

  if (config.windows.empty()) return std::unexpected(std::string(kMissingMainWindowText));
  if (!steps.create_window) return std::unexpected(std::string("no window backend"));
  return steps.create_window(config.windows.front());
}

}  // namespace shell
