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

// What is wrong with the value of `variable`, a relative path.
std::string not_absolute(const char* variable, const std::string& value) {
  return fmt::format("${} {} is not an absolute path", variable, value);
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below $HOME.
std::expected<std::filesystem::path, std::string> base_dir(const char* variable, const char* fallback) {
  std::filesystem::path configured = env(variable);
  if (configured.is_absolute()) return configured / kApplicationId;
  constexpr std::string_view kNoHome = "unable to resolve the home directory: ";
  const std::string home = env("HOME");
  if (home.empty()) return std::unexpected(fmt::format("{}HOME is not set", kNoHome));
  if (!std::filesystem::path(home).is_absolute()) {
    return std::unexpected(fmt::format("{}{}", kNoHome, not_absolute("HOME", home)));
  }
  return std::filesystem::path(home) / fallback / kApplicationId;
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
  std::filesystem::path tmp = env("TMPDIR");
  return tmp.is_absolute() ? tmp : std::filesystem::path("/tmp");
}

std::string UserFolder::why() const { return joined(passed_over); }

namespace {

std::string private_name() { return fmt::format("{}-{}", kApplicationId, ::geteuid()); }

// The user's private folder in the shared temporary folder `temp`, made when
// missing; else what is wrong with either.
std::expected<files::Descriptor, std::string> private_folder_in(const std::filesystem::path& temp) {
  if (auto fault = shared_folder_fault(temp)) return std::unexpected(temp.string() + " " + *fault);
  return private_folder_made(temp / private_name());
}

// The folder the environment variable `variable` names, checked for `kind`;
// else what is wrong with it, after the variable and its value. A relative
// path is ignored, as the XDG base directory rules ask: it would name
// another folder in every working folder.
std::expected<files::Descriptor, std::string> named_folder(const char* variable, const std::string& value,
                                                           FolderKind kind) {
  if (!std::filesystem::path(value).is_absolute()) {
    return std::unexpected(not_absolute(variable, value));
  }
  auto opened = open_checked_folder(value, kind);
  if (!opened) return std::unexpected(fmt::format("${} {} {}", variable, value, opened.error()));
  return opened;
}

// Whether `folder` is a temporary folder all users share, as /tmp is: others
// may write into it, and it is sticky. It is no folder of the user's own,
// but the place for the private folder below.
bool shared_temporary(const std::filesystem::path& folder) {
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0022) != 0 &&
         (info.st_mode & S_ISVTX) != 0;
}

// `user_runtime_dir` after the folders in `found.passed_over`; the private
// folder in `shared_temp`, when there is one to try.
std::expected<UserFolder, std::string> runtime_dir_after(UserFolder found,
                                                         const std::optional<std::filesystem::path>& shared_temp) {
  // After `su` without `-` the variable still names the other user's folder;
  // a stale one names a folder that is gone.
  if (std::string runtime = env("XDG_RUNTIME_DIR"); !runtime.empty()) {
    auto opened = named_folder("XDG_RUNTIME_DIR", runtime, FolderKind::private_to_user);
    if (opened) {
      found.path = runtime;
      found.handle = std::move(*opened);
      return found;
    }
    found.passed_over.push_back(std::move(opened).error());
  }
  // Anyone may take a name in the shared temporary folder before us, and
  // whoever owns a folder may rename what others made in it.
  if (shared_temp) {
    auto in_temp = private_folder_in(*shared_temp);
    if (in_temp) {
      found.path = *shared_temp / private_name();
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

}  // namespace

std::expected<UserFolder, std::string> user_runtime_dir() { return runtime_dir_after({}, temp_dir()); }

std::expected<UserFolder, std::string> user_temp_dir() {
  UserFolder found;
  std::optional<std::filesystem::path> shared_temp = temp_dir();
  if (std::string tmpdir = env("TMPDIR"); !tmpdir.empty()) {
    // Another user could put his own file where ours goes.
    auto opened = named_folder("TMPDIR", tmpdir, FolderKind::users_own);
    if (opened) return UserFolder{tmpdir, {}, std::move(*opened)};
    const bool absolute = std::filesystem::path(tmpdir).is_absolute();
    if (!absolute || !shared_temporary(tmpdir)) {
      found.passed_over.push_back(std::move(opened).error());
      // What keeps it from being the user's own keeps the private folder
      // out of it too; a relative one leaves /tmp for that.
      if (absolute) shared_temp.reset();
    }
  }
  return runtime_dir_after(std::move(found), shared_temp);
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
