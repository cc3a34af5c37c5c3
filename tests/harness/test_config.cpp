#include "tests/harness/test_config.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace harness {

namespace {

std::string_view env_or(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : fallback;
}

}  // namespace

shell::Config test_config() {
  std::string_view port_text = env_or("OSTRELIN_TEST_CHECK_PORT", "9");
  std::uint16_t check_port = 9;
  std::from_chars(port_text.data(), port_text.data() + port_text.size(), check_port);
  std::string origin(env_or("OSTRELIN_TEST_LOOKUP_ORIGIN", "https://127.0.0.1:9"));
  shell::Config config;
  config.proxy.check_host = "127.0.0.1";
  config.proxy.check_port = check_port;
  config.proxy.lookup_addresses = {origin + "/", origin + "/json/", origin + "/geoip", origin + "/v1/ip/geo.json"};
  config.deployment.version = OSTRELIN_HARNESS_VERSION;
  config.deployment.service_base = env_or("OSTRELIN_HARNESS_SERVICE_URL", OSTRELIN_HARNESS_SERVICE_BASE);
  config.deployment.downloads_site = env_or("OSTRELIN_HARNESS_DOWNLOADS_SITE", OSTRELIN_HARNESS_DOWNLOADS_SITE_DEFAULT);
  config.deployment.update_public_key = env_or("OSTRELIN_HARNESS_UPDATE_PUBKEY", "");
  return config;
}

}  // namespace harness
