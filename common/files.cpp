/*
 * Wraps POSIX descriptor calls, reporting errno as std::error_code through std::expected; a scoped
 * Descriptor closes any descriptor still held on each early return. `replace_atomically` writes a
 * hidden sibling file, syncs it, renames it over the target and syncs the folder, while
 * `write_file` and `read_file` work on the path directly.
 */
#include "common/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "common/uuid.hpp"

namespace common::files {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::expected<void, std::error_code> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      // A write interrupted by a signal is retried; a short write drops the bytes taken and loops
      // for the rest.
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder) {
  // An empty parent path means the target was a bare file name, so the current directory is
  // synced.
  Descriptor dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return std::unexpected(last_error());
  if (::fsync(dir.fd) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace

std::expected<void, std::error_code> replace_atomically(const std::filesystem::path& target, std::string_view content,
                                                        Access access) {
  const auto folder = target.parent_path();
  const auto temp = folder / ("." + target.filename().string() + "." + uuid_v4().to_simple().substr(0, 12) + ".tmp");
  const mode_t mode = access == Access::owner ? 0600 : 0666;
  Descriptor file{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
  if (file.fd < 0) return std::unexpected(last_error());

  auto fail = [&](std::error_code error) -> std::expected<void, std::error_code> {
    ::unlink(temp.c_str());
    return std::unexpected(error);
  };
  if (auto written = write_all(file.fd, content); !written) return fail(written.error());
  if (::fsync(file.fd) != 0) return fail(last_error());
  // fd is set to -1 whether or not close succeeds, so the Descriptor destructor does not close it
  // again.
  if (::close(file.fd) != 0) {
    file.fd = -1;
    return fail(last_error());
  }
  file.fd = -1;
  // rename swaps the target in one step; the folder sync then makes the new directory entry
  // durable.
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(last_error());
  return sync_folder(folder);
}

std::expected<void, std::error_code> create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(error);
  return {};
}

std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view content) {
  Descriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (file.fd < 0) return std::unexpected(last_error());
  if (auto written = write_all(file.fd, content); !written) return written;
  // The descriptor leaves the guard before close, so a failing close is not followed by a second
  // one.
  int fd = std::exchange(file.fd, -1);
  if (::close(fd) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected(last_error());
  std::string out;
  // Reads in 64 KiB pieces until read returns 0; an empty file gives an empty string.
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::string error_text(const std::error_code& error) { return error.message(); }

}  // namespace common::files
