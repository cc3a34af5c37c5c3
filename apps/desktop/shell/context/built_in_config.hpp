// The program's built-in configuration: identity, the window "main", the
// security policy of its pages and the plug-in settings.
#pragma once

#include "window-layer/app_config.hpp"

namespace shell::context {

// Builds the configuration; fails only when a constant of the build is broken
// (the version text does not parse).
std::expected<window_layer::AppConfig, std::string> make_app_config();

}  // namespace shell::context
