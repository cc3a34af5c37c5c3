/*
 * Assembles the window layer's start-up context from the built-in configuration, an asset table
 * over the compiled-in front-end files and their script hashes, and the demo certificate paired
 * with its host; a configuration error is passed up as its text before anything else is built.
 */
#include "apps/desktop/shell/context/app_context.hpp"

#include "apps/desktop/shell/context/built_in_config.hpp"
#include "apps/desktop/shell/context/embedded_assets.hpp"
#include "common/http/demo_certificate.hpp"

namespace shell::context {

std::expected<std::unique_ptr<AppContext>, std::string> generate_app_context() {
  auto config = make_app_config();
  if (!config) return std::unexpected(config.error());
  std::optional<window_layer::TrustedCertificate> demo_certificate;
  namespace transport = common::transport;
  // Only a build carrying certificate text gets a trusted certificate.
  if (!transport::kDemoCertificatePem.empty()) {
    demo_certificate = window_layer::TrustedCertificate{std::string(transport::kDemoCertificateHost),
                                                        std::string(transport::kDemoCertificatePem)};
  }
  return std::make_unique<AppContext>(AppContext{std::move(*config),
                                                 window_layer::AssetTable(embedded_assets(), embedded_script_hashes()),
                                                 std::move(demo_certificate)});
}

}  // namespace shell::context
