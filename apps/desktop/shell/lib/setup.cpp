#include "apps/desktop/shell/lib/setup.hpp"

namespace shell {

std::expected<void, std::string> run_setup(const std::expected<std::filesystem::path, std::string>& app_data_dir,
                                           const window_layer::AppConfig& config, const SetupSteps& steps) {
  if (!app_data_dir) return std::unexpected(app_data_dir.error());
  if (steps.start_agent_gateway) steps.start_agent_gateway(*app_data_dir / "mcp-connections.json");

  if (config.windows.empty()) return std::unexpected(std::string(kMissingMainWindowText));
  if (!steps.create_window) return std::unexpected(std::string("no window backend"));
  return steps.create_window(config.windows.front());
}

}  // namespace shell
