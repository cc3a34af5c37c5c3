/*
 * Wraps POSIX descriptor calls in the file helpers. Descriptor owns one fd and closes it once.
 * put_all drives write or send until a buffer is fully taken, and read_all gathers input up to a
 * limit. write_file builds its open flags from Access and WriteOptions, then writes, flushes and
 * closes through one Descriptor, so a failed close is reported too. replace_atomically adds a
 * uniquely named temporary file, a rename and a folder flush on top of write_file. Errors come
 * back as std::error_code, from errno in the generic category except for the one zero-write error.
 */
#include "common/io/files.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "common/uuid.hpp"

namespace common::files {

namespace {

// Must be called straight after the failing call, before anything else can overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

class FilesCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "common.files"; }
  // The category only ever carries the value 1, so the code is not looked at.
  std::string message(int) const override { return "failed to write whole buffer"; }
};

std::expected<void, std::error_code> flush(int fd, Flush what) {
  switch (what) {
    case Flush::none: return {};
    case Flush::data:
      if (::fdatasync(fd) != 0) return std::unexpected(last_error());
      return {};
    case Flush::all:
      if (::fsync(fd) != 0) return std::unexpected(last_error());
      return {};
  }
  return {};
}

}  // namespace

std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder) {
  // An empty folder, as parent_path gives for a bare file name, means the working folder;
  // O_DIRECTORY makes a path that is not a folder fail at open.
  Descriptor dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!dir) return std::unexpected(last_error());
  return flush(dir.get(), Flush::all);
}

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Without this check a self-move would close the descriptor and then take back -1.
  if (this != &other) {
    (void)close();
    fd_ = other.release();
  }
  return *this;
}

// Any close error is dropped here; a caller that needs it calls close() first.
Descriptor::~Descriptor() { (void)close(); }

int Descriptor::release() { return std::exchange(fd_, -1); }

std::expected<void, std::error_code> Descriptor::close() {
  // Released before closing, so the object holds -1 even when close fails, and a second close does
  // nothing.
  const int fd = release();
  if (fd >= 0 && ::close(fd) != 0) return std::unexpected(last_error());
  return {};
}

std::error_code write_zero_error() {
  static const FilesCategory category;
  return {1, category};
}

namespace {

// Hands `bytes` to `put` (a write of part of them) until all are taken.
template <class Put>
std::expected<void, std::error_code> put_all(std::string_view bytes, Put put) {
  while (!bytes.empty()) {
    const ssize_t n = put(bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    // Stops a write that takes nothing from looping forever.
    if (n == 0) return std::unexpected(write_zero_error());
    // A 10-byte buffer of which write takes 4 is offered again as its last 6 bytes.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  return put_all(bytes, [fd](std::string_view rest) { return ::write(fd, rest.data(), rest.size()); });
}

std::expected<void, std::error_code> send_all(int fd, std::string_view bytes) {
  return put_all(bytes, [fd](std::string_view rest) { return ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL); });
}

std::expected<void, std::error_code> read_all(int fd, std::string& out, std::size_t limit) {
  char buffer[65536];
  while (out.size() < limit) {
    // The read is capped at the room left: with limit 100 and 90 bytes held, at most 10 are read,
    // so `out` stops at the limit. With the default npos the buffer size decides.
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    // Zero bytes read means end of file.
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes,
                                                Access access, WriteOptions options) {
  // The file-creation mask still applies to this mode when the file is created.
  const mode_t mode = access == Access::owner ? 0600 : 0666;
  const bool refuse = options.existing == Existing::refuse;
  const bool unfollowed = refuse || options.at_link == AtLink::replace;
  // refuse uses O_EXCL, so any existing entry, link or not, fails with EEXIST. Replacing uses
  // O_TRUNC, and with AtLink::replace also O_NOFOLLOW, so a link fails with ELOOP and is removed
  // below.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (refuse ? O_EXCL : O_TRUNC) | (unfollowed ? O_NOFOLLOW : 0);
  Descriptor file{::open(path.c_str(), flags, mode)};
  // A link in the way of a replacement is removed, not written through.
  if (!file && errno == ELOOP && !refuse && options.at_link == AtLink::replace && ::unlink(path.c_str()) == 0)
    file = Descriptor{::open(path.c_str(), flags | O_EXCL, mode)};
  if (!file) return std::unexpected(last_error());

  // All steps run inside one lambda so every failure reaches the clean-up at the end.
  auto written = [&]() -> std::expected<void, std::error_code> {
    // A file that existed keeps its mode through O_TRUNC: an owner-only
    // file must not stay readable by others.
    if (access == Access::owner && options.existing == Existing::replace && ::fchmod(file.get(), mode) != 0)
      return std::unexpected(last_error());
    if (auto all = write_all(file.get(), bytes); !all) return all;
    if (auto flushed = flush(file.get(), options.flush); !flushed) return flushed;
    // Closing here reports close errors that the destructor would drop.
    return file.close();
  }();
  // Only under refuse did this call surely create the file (O_EXCL), so only then is it removed.
  if (!written && options.existing == Existing::refuse) ::unlink(path.c_str());
  return written;
}

std::expected<void, std::error_code> replace_atomically(const std::filesystem::path& target, std::string_view content,
                                                        Access access) {
  const auto folder = target.parent_path();
  // Target "/d/cfg" gives "/d/.cfg.<12 characters of a UUID>.tmp". The file stays in the same
  // folder, so the rename does not cross file systems.
  const auto temp = folder / ("." + target.filename().string() + "." + uuid_v4().to_simple().substr(0, 12) + ".tmp");
  if (auto written = write_file(temp, content, access, {.existing = Existing::refuse, .flush = Flush::all}); !written)
    return written;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    auto error = last_error();
    ::unlink(temp.c_str());
    return std::unexpected(error);
  }
  return sync_folder(folder);
}

// Recurses up to the first existing ancestor, then makes each missing level on the way back.
// EEXIST is accepted so that a folder made at the same moment still counts.
std::expected<void, std::error_code> create_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  const auto parent = folder.parent_path();
  // Stops at the root, whose parent is itself; a relative path ends at the empty parent above.
  if (parent != folder) {
    if (auto made = create_folders(parent); !made) return made;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(last_error());
  if (!std::filesystem::is_directory(folder, error)) {
    // A failed check returns its own error; an entry that exists but is no folder gives
    // not_a_directory.
    return std::unexpected(error ? error : std::make_error_code(std::errc::not_a_directory));
  }
  return {};
}

std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder) {
  if (auto made = create_folders(folder); !made) return made;
  // Needed for a folder that already existed, since mkdir sets the mode only when it creates one.
  if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<Descriptor, std::error_code> open_to_read(const std::filesystem::path& path) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (!file) return std::unexpected(last_error());
  return file;
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  auto file = open_to_read(path);
  if (!file) return std::unexpected(file.error());
  std::string out;
  if (auto read = read_all(file->get(), out); !read) return std::unexpected(read.error());
  return out;
}

std::string error_text(const std::error_code& error) { return error.message(); }

}  // namespace common::files
