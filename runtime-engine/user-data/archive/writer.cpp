/*
 * Packs a profile folder into a gzip-compressed tar archive in memory. collect_files walks the
 * tree recursively, skipping links and paths that are excluded or not allowed for upload.
 * pack_profile_once sorts the collected names and writes each file through pack_file into a
 * CappedGzipWriter, followed by the two-block end marker. pack_file reads a file's type, size and
 * mtime before and after copying and fails with the files_changed text if any of them moved.
 * pack_profile retries those failures with growing delays.
 */
#include "runtime-engine/user-data/archive/writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "common/io/files.hpp"
#include "common/utf8.hpp"
#include "runtime-engine/user-data/archive/gzip.hpp"
#include "runtime-engine/user-data/archive/paths.hpp"
#include "runtime-engine/user-data/archive/tar.hpp"

namespace runtime_engine::user_data {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view files_changed = "浏览器文件在打包期间发生变化";
constexpr std::size_t copy_chunk = 256 * 1024;

std::error_code last_error() { return {errno, std::generic_category()}; }

// Size and modification time, the two readings that tell a change.
struct Stamp {
  std::uint64_t size = 0;
  // Two stamps agree on time only if both have one and it matches to the nanosecond, or if neither
  // has one.
  std::optional<timespec> mtime;

  bool same_as(const Stamp& other) const {
    if (size != other.size || mtime.has_value() != other.mtime.has_value()) return false;
    return !mtime || (mtime->tv_sec == other.mtime->tv_sec && mtime->tv_nsec == other.mtime->tv_nsec);
  }
  // A time at or before the epoch goes into the header as 0.
  std::uint64_t header_seconds() const { return mtime && mtime->tv_sec > 0 ? mtime->tv_sec : 0; }
};

Stamp stamp_of(const struct stat& info) { return {static_cast<std::uint64_t>(info.st_size), info.st_mtim}; }

// Copies exactly `size` bytes of the open file into the archive; a file that
// ends early has changed.
std::expected<void, std::string> copy_content(int fd, std::uint64_t size, CappedGzipWriter& writer,
                                              std::string& buffer) {
  while (size > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
    const ssize_t got = ::read(fd, buffer.data(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(common::files::error_text(last_error()));
    }
    // The file ended before the size lstat reported, so it shrank while being copied.
    if (got == 0) return std::unexpected(std::string(files_changed));
    if (auto written = writer.write({buffer.data(), static_cast<std::size_t>(got)}); !written) return written;
    size -= static_cast<std::uint64_t>(got);
  }
  return {};
}

std::expected<void, std::string> pack_file(const CollectedFile& file, std::uint64_t& total, CappedGzipWriter& writer,
                                           std::string& buffer) {
  struct stat before {};
  if (::lstat(file.full.c_str(), &before) != 0) return std::unexpected(profile_io_error(last_error()));
  // lstat does not follow links, so a link or other non-regular file now at the path counts as a
  // change.
  if (!S_ISREG(before.st_mode)) return std::unexpected(std::string(files_changed));
  const auto stamp = stamp_of(before);
  // total sums the lstat sizes of all files packed so far; subtracting from the limit keeps the
  // comparison from overflowing.
  if (stamp.size > max_packed_bytes - total) return std::unexpected(std::string("浏览器数据大小超过限制"));
  total += stamp.size;

  // Never follow a link that replaced the file since the walk, and never
  // block on a pipe that did.
  common::files::Descriptor open_file{::open(file.full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (!open_file) {
    // ELOOP from O_NOFOLLOW means the path has become a link.
    if (errno == ELOOP) return std::unexpected(std::string(files_changed));
    return std::unexpected(profile_io_error(last_error()));
  }
  // The header carries the lstat size and copy_content writes exactly that many bytes, so the tar
  // framing holds even if the file grows. The check after the copy catches the growth.
  if (auto written = writer.write(tar::file_header(file.relative, stamp.size, stamp.header_seconds())); !written) {
    return written;
  }
  if (auto copied = copy_content(open_file.get(), stamp.size, writer, buffer); !copied) return copied;
  static constexpr char zeros[tar::block_size] = {};
  if (auto written = writer.write({zeros, tar::padding(stamp.size)}); !written) return written;

  struct stat after {};
  if (::fstat(open_file.get(), &after) != 0) return std::unexpected(common::files::error_text(last_error()));
  // fstat on the open descriptor checks the file that was read, not whatever now has the path.
  if (!S_ISREG(after.st_mode) || !stamp.same_as(stamp_of(after))) {
    return std::unexpected(std::string(files_changed));
  }
  return {};
}

}  // namespace

std::string profile_io_error(const std::error_code& error) {
  // A file that vanished between the walk and packing gets the files_changed prefix, which
  // pack_profile retries.
  if (error == std::errc::no_such_file_or_directory) {
    return std::string(files_changed) + ": " + common::files::error_text(error);
  }
  return common::files::error_text(error);
}

std::expected<void, std::string> collect_files(const fs::path& profile, const fs::path& folder,
                                               std::vector<CollectedFile>& files) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::unexpected(profile_io_error(error));
  const auto below = folder.lexically_relative(profile).generic_string();
  // Example: for profile /p and folder /p/a/b the prefix is "a/b/", and for the profile itself it
  // is empty.
  const auto prefix = below.empty() || below == "." ? std::string() : below + "/";
  // Advancing with an error_code means a failure returns here instead of throwing.
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected(profile_io_error(error));
    const auto& entry = *it;
    std::string relative = prefix + entry.path().filename().string();
    if (!common::text::is_valid_utf8(relative)) return std::unexpected(std::string("浏览器数据路径不是有效文本"));
    // Backslashes become slashes after the UTF-8 check and before the exclusion and validity
    // tests.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (excluded_path(relative)) continue;

    const auto status = entry.symlink_status(error);
    if (error) return std::unexpected(profile_io_error(error));
    // Links are skipped silently, neither packed nor followed.
    if (fs::is_symlink(status)) continue;
    const bool is_folder = fs::is_directory(status);
    if (!upload_allowed(relative, is_folder ? EntryKind::folder : EntryKind::file)) continue;
    if (!valid_relative_path(relative)) return std::unexpected(std::string("浏览器数据路径无效"));
    if (is_folder) {
      if (auto walked = collect_files(profile, entry.path(), files); !walked) return walked;
      continue;
    }
    if (!fs::is_regular_file(status)) return std::unexpected(std::string("浏览器数据包含不支持的文件"));
    if (files.size() >= max_packed_files) return std::unexpected(std::string("浏览器数据文件数量超过限制"));
    files.push_back({std::move(relative), entry.path()});
  }
  if (error) return std::unexpected(profile_io_error(error));
  return {};
}

std::expected<std::string, std::string> pack_profile_once(const fs::path& profile) {
  std::vector<CollectedFile> files;
  if (auto walked = collect_files(profile, profile, files); !walked) return std::unexpected(walked.error());
  // directory_iterator yields no fixed order, so names are sorted here. Sorting them with
  // std::string < gives the strictly ascending order that unpack_entries checks with the same
  // comparison.
  std::stable_sort(files.begin(), files.end(),
                   [](const CollectedFile& a, const CollectedFile& b) { return a.relative < b.relative; });

  CappedGzipWriter writer(max_tar_bytes, max_archive_bytes);
  std::string buffer(copy_chunk, '\0');
  std::uint64_t total = 0;
  for (const auto& file : files) {
    if (auto packed = pack_file(file, total, writer, buffer); !packed) return std::unexpected(packed.error());
  }
  // Two zero blocks mark the end of the archive.
  static constexpr char end_marker[2 * tar::block_size] = {};
  if (auto written = writer.write({end_marker, sizeof end_marker}); !written) {
    return std::unexpected(written.error());
  }
  return writer.finish();
}

std::expected<std::string, std::string> pack_profile(const fs::path& profile) {
  for (int attempt = 0;; ++attempt) {
    auto packed = pack_profile_once(profile);
    // This makes up to five attempts, retrying only errors that start with the files_changed text.
    // The delays between attempts are 100, 200, 400 and 800 ms.
    if (packed || attempt >= 4 || !packed.error().starts_with(files_changed)) return packed;
    std::this_thread::sleep_for(std::chrono::milliseconds(100) * (1 << attempt));
  }
}

}  // namespace runtime_engine::user_data
