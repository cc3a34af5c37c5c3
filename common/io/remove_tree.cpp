/*
 * Removes a tree without following links. `remove_tree` opens the parent folder and hands the last
 * name to `remove_tree_at`, which checks the entry without following links and unlinks anything
 * that is not a folder. A folder is opened with O_NOFOLLOW, listed through `entry_names`, emptied
 * by recursion through its own descriptor, then removed last.
 */
#include "common/io/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace common::files {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Names of the entries of an open folder (without "." and "..").
std::expected<std::vector<std::string>, std::error_code> entry_names(int folder_fd) {
  // The listing works on a duplicate because closedir closes the descriptor it holds; the caller's
  // `folder_fd` stays open for the recursion.
  int fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(last_error());
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    auto error = last_error();
    ::close(fd);
    return std::unexpected(error);
  }
  std::vector<std::string> names;
  // Reset before each readdir so that a null return tells the end (errno still 0) from a failure.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
    errno = 0;
  }
  auto error = errno ? last_error() : std::error_code();
  ::closedir(dir);
  if (error) return std::unexpected(error);
  return names;
}

}  // namespace

std::expected<void, std::error_code> remove_tree_at(int folder_fd, const char* name) {
  struct stat info {};
  if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(last_error());
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(folder_fd, name, 0) != 0) return std::unexpected(last_error());
    return {};
  }
  int fd = ::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  auto names = entry_names(fd);
  // The first error is kept while the other entries are still tried; the folder itself is then
  // left, as it would not be empty.
  std::error_code first_error = names ? std::error_code() : names.error();
  if (names) {
    for (const auto& entry : *names) {
      auto removed = remove_tree_at(fd, entry.c_str());
      if (!removed && !first_error) first_error = removed.error();
    }
  }
  ::close(fd);
  if (first_error) return std::unexpected(first_error);
  if (::unlinkat(folder_fd, name, AT_REMOVEDIR) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> remove_tree(const std::filesystem::path& path) {
  auto parent = path.parent_path();
  auto name = path.filename();
  // Rejects a path with no last name ("dir/", "/") and "." or "..", which cannot be unlinked from
  // a parent.
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  // A bare name such as "x" has an empty parent, so the current folder is opened.
  int parent_fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return std::unexpected(last_error());
  auto removed = remove_tree_at(parent_fd, name.c_str());
  ::close(parent_fd);
  return removed;
}

}  // namespace common::files
