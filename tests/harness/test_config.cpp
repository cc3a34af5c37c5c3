/*
 * Builds the shell configuration the harness runs with, from environment variables with loopback
 * defaults, and adds an optional restore hook that kills the process with SIGKILL at a chosen
 * restore step and pass.
 */
#include "tests/harness/test_config.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace harness {

namespace {

std::string_view env_or(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : fallback;
}

// Ends the process without any cleanup, as a crash or a kill from outside
// would, at the COUNT-th time the restore reaches STEP.
runtime_engine::user_data::RestoreSteps restore_stop() {
  const char* text = std::getenv("OSTRELIN_TEST_RESTORE_STOP");
  if (!text || !*text) return {};
  std::string step(text);
  long count = 1;
  // Splits at the last colon, so "unpack:3" gives step "unpack" and count 3; a missing or
  // unreadable count stays 1, because from_chars leaves count alone when it fails.
  if (const auto colon = step.rfind(':'); colon != std::string::npos) {
    const char* digits = step.c_str() + colon + 1;
    std::from_chars(digits, step.c_str() + step.size(), count);
    step.resize(colon);
  }
  // Held by a shared pointer so every copy of the callback counts in one place; atomic, so the
  // count still holds if steps are reported from several threads.
  auto seen = std::make_shared<std::atomic<long>>(0);
  return [step, count, seen](std::string_view reached) {
    if (reached == step && ++*seen == count) ::kill(::getpid(), SIGKILL);
  };
}

}  // namespace

shell::Config test_config() {
  std::string_view port_text = env_or("OSTRELIN_TEST_CHECK_PORT", "9");
  std::uint16_t check_port = 9;
  // If the text cannot be read as a port, check_port stays 9.
  std::from_chars(port_text.data(), port_text.data() + port_text.size(), check_port);
  std::string origin(env_or("OSTRELIN_TEST_LOOKUP_ORIGIN", "https://127.0.0.1:9"));
  shell::Config config;
  config.proxy.check_host = "127.0.0.1";
  config.proxy.check_port = check_port;
  // All four lookup services point at the one origin, so a single loopback server can answer them
  // all.
  config.proxy.lookup_addresses = {origin + "/", origin + "/json/", origin + "/geoip", origin + "/v1/ip/geo.json"};
  config.deployment.version = OSTRELIN_HARNESS_VERSION;
  config.deployment.service_base = env_or("OSTRELIN_HARNESS_SERVICE_URL", OSTRELIN_HARNESS_SERVICE_BASE);
  config.deployment.downloads_site = env_or("OSTRELIN_HARNESS_DOWNLOADS_SITE", OSTRELIN_HARNESS_DOWNLOADS_SITE_DEFAULT);
  config.deployment.update_public_key = env_or("OSTRELIN_HARNESS_UPDATE_PUBKEY", "");
  config.restore_steps = restore_stop();
  return config;
}

}  // namespace harness
