#include "common/io/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "common/io/files.hpp"
#include "common/io/folder_check.hpp"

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

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

// `folder`, made with mode 0700 when missing, open as checked when it is
// private; else what is wrong with it, after its name.
std::expected<files::Descriptor, std::string> private_folder_made(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(fmt::format("{} cannot be made: {}", folder.string(), std::strerror(errno)));
  }
  auto opened = open_checked_folder(folder, FolderKind::private_to_user);
  if (!opened) return std::unexpected(folder.string() + " " + opened.error());
  return opened;
}

}  // namespace

std::expected<std::filesystem::path, std::string> app_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }

std::expected<std::filesystem::path, std::string> app_cache_dir() { return base_dir("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path temp_dir() {
  std::string tmp = env("TMPDIR");
  return tmp.empty() ? std::filesystem::path("/tmp") : std::filesystem::path(tmp);
}

std::string UserFolder::why() const { return joined(passed_over); }

std::expected<UserFolder, std::string> user_runtime_dir() {
  UserFolder found;
  // After `su` without `-` the variable still names the other user's folder;
  // a stale one names a folder that is gone.
  if (std::string runtime = env("XDG_RUNTIME_DIR"); !runtime.empty()) {
    auto opened = open_checked_folder(runtime, FolderKind::private_to_user);
    if (opened) {
      found.path = runtime;
      found.handle = std::move(*opened);
      return found;
    }
    found.passed_over.push_back(fmt::format("$XDG_RUNTIME_DIR {} {}", runtime, opened.error()));
  }
  // Anyone may take a name in the shared temporary folder before us, and
  // whoever owns a folder may rename what others made in it.
  const std::filesystem::path temp = temp_dir();
  if (auto fault = shared_folder_fault(temp)) {
    found.passed_over.push_back(temp.string() + " " + *fault);
  } else {
    const std::filesystem::path place = temp / fmt::format("{}-{}", kApplicationId, ::geteuid());
    auto in_temp = private_folder_made(place);
    if (in_temp) {
      found.path = place;
      found.handle = std::move(*in_temp);
      return found;
    }
    found.passed_over.push_back(std::move(in_temp).error());
  }
  // Below the user's own home, where no other user can have made it.
  auto cache = app_cache_dir();
  if (!cache) return std::unexpected("no private folder for this user: " + found.why() + "; " + cache.error());
  (void)common::files::create_folders(*cache);
  auto in_home = private_folder_made(*cache / "run");
  if (!in_home) {
    return std::unexpected("no private folder for this user: " + found.why() + "; " + in_home.error());
  }
  found.path = *cache / "run";
  found.handle = std::move(*in_home);
  return found;
}

std::expected<UserFolder, std::string> user_temp_dir() {
  if (std::string tmpdir = env("TMPDIR"); !tmpdir.empty()) {
    struct stat info {};
    if (::stat(tmpdir.c_str(), &info) != 0) return UserFolder{tmpdir, {}, {}};
    // Another user could put his own file where ours goes.
    if (auto opened = open_checked_folder(tmpdir, FolderKind::users_own)) {
      return UserFolder{tmpdir, {}, std::move(*opened)};
    }
  }
  return user_runtime_dir();
}

std::expected<std::filesystem::path, std::string> running_program() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return program;
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace common::paths
