// The context the window layer is started with: the configuration and the
// embedded front end.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "window-layer/app_config.hpp"
#include "window-layer/asset_table.hpp"
#include "window-layer/trusted_certificate.hpp"

namespace shell::context {

struct AppContext {
  window_layer::AppConfig config;
  window_layer::AssetTable assets;
  // The demo service's certificate for its loopback host; only in a build
  // whose service host is loopback.
  std::optional<window_layer::TrustedCertificate> demo_certificate;
};

// Builds the context; a failure is a defect of the build.
std::expected<std::unique_ptr<AppContext>, std::string> generate_app_context();

}  // namespace shell::context
