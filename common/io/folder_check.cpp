#include "common/io/folder_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace common::paths {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> shared_fault(const struct stat& info) {
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) return fmt::format("belongs to uid {}", info.st_uid);
  if ((info.st_mode & 0022) != 0 && (info.st_mode & S_ISVTX) == 0) {
    return fmt::format("lets other users rename what it holds (mode {:04o})", info.st_mode & 07777);
  }
  return std::nullopt;
}

std::string missing_or(int error) { return error == ENOENT ? std::string("does not exist") : std::strerror(error); }

// The folder's real path: the links in the folders above it resolved, and
// for a folder of the user's own its own link too.
std::expected<fs::path, std::string> real_path(const fs::path& folder, FolderKind kind) {
  std::error_code error;
  fs::path named = fs::absolute(folder, error).lexically_normal();
  if (error) return std::unexpected(error.message());
  if (!named.has_filename()) named = named.parent_path();
  if (!named.has_filename()) return std::unexpected(std::string("is the root folder"));
  fs::path real = kind == FolderKind::users_own ? fs::canonical(named, error)
                                                : fs::canonical(named.parent_path(), error) / named.filename();
  if (error) return std::unexpected(missing_or(error.value()));
  return real;
}

// What keeps the folder open as `info` from being what `kind` asks.
std::optional<std::string> folder_fault(const struct stat& info, FolderKind kind) {
  if (!S_ISDIR(info.st_mode)) return std::string("is not a folder");
  if (info.st_uid != ::geteuid()) return fmt::format("belongs to uid {}", info.st_uid);
  const mode_t closed_to = kind == FolderKind::private_to_user ? 0077 : 0022;
  if ((info.st_mode & closed_to) != 0) {
    return fmt::format("is open to other users (mode {:04o})", info.st_mode & 07777);
  }
  return std::nullopt;
}

}  // namespace

std::expected<files::Descriptor, std::string> open_checked_folder(const fs::path& folder, FolderKind kind) {
  auto real = real_path(folder, kind);
  if (!real) return std::unexpected(std::move(real).error());
  constexpr int kOpenFolder = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  files::Descriptor at(::open("/", kOpenFolder));
  fs::path walked = "/";
  struct stat info {};
  const fs::path above = real->parent_path().relative_path();
  for (auto part = above.begin();; ++part) {
    if (!at)
      return std::unexpected(
          fmt::format("lies in {}, which cannot be opened: {}", walked.string(), std::strerror(errno)));
    if (::fstat(at.get(), &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
    if (auto fault = shared_fault(info))
      return std::unexpected(fmt::format("lies in {}, which {}", walked.string(), *fault));
    if (part == above.end()) break;
    walked /= *part;
    at = files::Descriptor(::openat(at.get(), part->c_str(), kOpenFolder));
  }
  const std::string name = real->filename();
  if (::fstatat(at.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(missing_or(errno));
  if (S_ISLNK(info.st_mode)) return std::unexpected(std::string("is a link"));
  files::Descriptor opened(::openat(at.get(), name.c_str(), kOpenFolder));
  if (!opened) return std::unexpected(errno == ENOTDIR ? std::string("is not a folder") : missing_or(errno));
  // What was opened counts, whatever the name held a moment before.
  if (::fstat(opened.get(), &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (auto fault = folder_fault(info, kind)) return std::unexpected(std::move(*fault));
  return opened;
}

std::optional<std::string> shared_folder_fault(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return shared_fault(info);
}

fs::path through(const files::Descriptor& folder, std::string_view name) {
  return fmt::format("/proc/self/fd/{}/{}", folder.get(), name);
}

}  // namespace common::paths
