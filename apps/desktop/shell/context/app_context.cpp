#include "apps/desktop/shell/context/app_context.hpp"

#include "apps/desktop/shell/context/app_config.hpp"
#include "apps/desktop/shell/context/embedded_assets.hpp"

namespace shell::context {

std::expected<std::unique_ptr<AppContext>, std::string> generate_app_context() {
  auto config = make_app_config();
  if (!config) return std::unexpected(config.error());
  return std::make_unique<AppContext>(
      AppContext{std::move(*config), window_layer::AssetTable(embedded_assets(), embedded_script_hashes())});
}

}  // namespace shell::context
