/*
 * Runs the checks in order: first the data folder's error, then an empty window list. Only the
 * first configured window is created; a failure from create_window is returned unchanged.
 */
#include "apps/desktop/shell/lib/setup.hpp"

namespace shell {

std::expected<void, std::string> run_setup(const std::expected<std::filesystem::path, std::string>& app_data_dir,
                                           const window_layer::AppConfig& config, const CreateWindow& create_window) {
  if (!app_data_dir) return std::unexpected(app_data_dir.error());
  if (config.windows.empty()) return std::unexpected(std::string(kMissingMainWindowText));
  return create_window(config.windows.front());
}

}  // namespace shell
