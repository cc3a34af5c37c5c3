// The context the window layer is started with: the configuration and the
// embedded front end.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "window-layer/app_config.hpp"
#include "window-layer/asset_table.hpp"

namespace shell::context {

struct AppContext {
  window_layer::AppConfig config;
  window_layer::AssetTable assets;
};

// Builds the context; a failure is a defect of the build.
std::expected<std::unique_ptr<AppContext>, std::string> generate_app_context();

}  // namespace shell::context
