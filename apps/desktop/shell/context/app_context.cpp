#include "apps/desktop/shell/context/app_context.hpp"

#include "apps/desktop/shell/context/app_config.hpp"
#include "apps/desktop/shell/context/demo_certificate.hpp"
#include "apps/desktop/shell/context/embedded_assets.hpp"

namespace shell::context {

std::expected<std::unique_ptr<AppContext>, std::string> generate_app_context() {
  auto config = make_app_config();
  if (!config) return std::unexpected(config.error());
  std::optional<window_layer::TrustedCertificate> demo_certificate;
  if (!kDemoCertificatePem.empty()) {
    demo_certificate = window_layer::TrustedCertificate{std::string(kDemoCertificateHost), std::string(kDemoCertificatePem)};
  }
  return std::make_unique<AppContext>(AppContext{std::move(*config),
                                                 window_layer::AssetTable(embedded_assets(), embedded_script_hashes()),
                                                 std::move(demo_certificate)});
}

}  // namespace shell::context
