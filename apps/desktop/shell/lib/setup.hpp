// The last start-up work, run once on the main thread when the window layer's
// loop starts and before any window exists: the window "main" from the
// configuration. (The browser runtime, the automation bridge and the agent
// gateway are started earlier, in `ShellCore::start`.) Independent of the
// window backend: the window is made by a function that tests replace.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "window-layer/app_config.hpp"

namespace shell {

// The setup's error when the configuration lists no window.
inline constexpr std::string_view kMissingMainWindowText = "主窗口配置缺失";

using CreateWindow = std::function<std::expected<void, std::string>(const window_layer::WindowConfig&)>;

// Fails with the data folder's error when it has none, else creates the
// configuration's first window.
std::expected<void, std::string> run_setup(const std::expected<std::filesystem::path, std::string>& app_data_dir,
                                           const window_layer::AppConfig& config, const CreateWindow& create_window);

}  // namespace shell
