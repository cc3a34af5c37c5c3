#include "apps/desktop/shell/context/built_in_config.hpp"

#include <fmt/format.h>

#include "apps/desktop/shell/context/build_constants.hpp"
#include "apps/desktop/shell/context/service_host.hpp"

namespace shell::context {

std::expected<window_layer::AppConfig, std::string> make_app_config() {
  window_layer::AppConfig config;
  config.product_name = "Ostrelin";
  config.version = std::string(kAppVersion);
  auto version = common::semver::parse(config.version);
  if (!version) return std::unexpected(version.error());
  config.parsed_version = *version;
  config.identifier = "com.ostrelin.desktop";

  window_layer::WindowConfig main;
  main.label = "main";
  const std::string host = service_host();
  // A demo build run at another port tells its page so (the page checks it too).
  main.url = host == kServiceHost ? "index.html" : "index.html?service=" + host;
  main.title = "Ostrelin";
  main.width = 1440;
  main.height = 900;
  main.min_width = 1100;
  main.min_height = 720;
  main.create = false;  // the shell's setup builds it after its own start-up work
  main.drag_drop_enabled = false;
  main.background_color = "#f7f8fb";  // the front end's background (--color-bg of ui/theme.css)
  config.windows.push_back(main);

  config.csp = {
      {"default-src", {"'self'"}},
      {"img-src", {"'self'", "asset:", "data:", "blob:", "https:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"connect-src", {"'self'", "https:", fmt::format("https://{}", host), fmt::format("wss://{}", host)}},
      {"media-src", {"'self'", "blob:", "https:"}},
      {"frame-src", {"'self'", "blob:", "https:"}},
  };

  config.plugins = {
      {"deep-link", {{"desktop", {{"schemes", {"ostrelin"}}}}}},
      {"updater", {{"endpoints", nlohmann::json::array()}, {"pubkey", std::string(kUpdatePublicKey)}}},
  };
  return config;
}

}  // namespace shell::context
