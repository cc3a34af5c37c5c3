#include "common/io/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace common::paths {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below $HOME.
std::expected<std::filesystem::path, std::string> base_dir(const char* variable, const char* fallback) {
  std::filesystem::path configured = env(variable);
  if (configured.is_absolute()) return configured / kApplicationId;
  std::filesystem::path home = env("HOME");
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

std::expected<std::filesystem::path, std::string> private_temp_dir(std::string_view identifier) {
  std::filesystem::path folder = temp_dir() / fmt::format("{}-{}", identifier, ::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(fmt::format("cannot create {}: {}", folder.string(), std::strerror(errno)));
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 0077) != 0) {
    return std::unexpected(fmt::format("unsafe folder {}: not a private folder of this user", folder.string()));
  }
  return folder;
}

std::expected<std::filesystem::path, std::string> user_temp_dir() {
  for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
    std::string value = env(variable);
    if (value.empty()) continue;
    struct stat info {};
    if (::stat(value.c_str(), &info) != 0) return std::filesystem::path(value);
    // Another user could put his own file where ours goes.
    if (info.st_uid == ::geteuid() && (info.st_mode & 0022) == 0) return std::filesystem::path(value);
  }
  return private_temp_dir();
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace common::paths
