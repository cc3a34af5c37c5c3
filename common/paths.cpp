/*
 * Finds per-user folders from environment variables. The data and cache folders use the XDG
 * variable when it holds an absolute path and otherwise fall back to a folder under an absolute
 * HOME; both end with the application identifier. The temporary-folder lookups need no HOME and so
 * cannot fail.
 */
#include "common/paths.hpp"

#include <cstdlib>

namespace common::paths {

namespace {

// An unset variable and an empty one both give "".
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below $HOME.
std::expected<std::filesystem::path, std::string> base_dir(const char* variable, const char* fallback) {
  std::filesystem::path configured = env(variable);
  // For example, XDG_DATA_HOME=/data gives /data/<id>. A relative value such as "data", or an
  // empty one, falls through to HOME.
  if (configured.is_absolute()) return configured / kApplicationId;
  std::filesystem::path home = env("HOME");
  // An empty HOME is not absolute, so an unset HOME and an empty one both fail here.
  if (!home.is_absolute()) return std::unexpected(std::string("unable to resolve the home directory: HOME is not set"));
  return home / fallback / kApplicationId;
}

}  // namespace

std::expected<std::filesystem::path, std::string> app_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }

std::expected<std::filesystem::path, std::string> app_cache_dir() { return base_dir("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path temp_dir() {
  std::string tmp = env("TMPDIR");
  return tmp.empty() ? std::filesystem::path("/tmp") : std::filesystem::path(tmp);
}

std::filesystem::path user_temp_dir() {
  // The order decides precedence: TMPDIR wins over XDG_RUNTIME_DIR even when both are set.
  for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
    std::string value = env(variable);
    if (!value.empty()) return value;
  }
  return "/tmp";
}

std::optional<std::string> environment_variable(const char* name) {
  // Unlike env, this keeps an unset variable apart from an empty one.
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace common::paths
