#include "runtime-engine/user-data/restore_profile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <fmt/format.h>

#include "common/files.hpp"
#include "runtime-engine/user-data/archive/reader.hpp"
#include "runtime-engine/user-data/restore_tree.hpp"

namespace runtime_engine::user_data {

namespace fs = std::filesystem;

namespace {

std::string error_text(const std::error_code& error) { return common::files::error_text(error); }
std::error_code last_error() { return {errno, std::generic_category()}; }

// Nanoseconds since the Unix epoch, in decimal.
std::expected<std::string, std::string> clock_reading() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return std::unexpected(error_text(last_error()));
  if (now.tv_sec < 0) return std::unexpected(std::string("system clock is set before the Unix epoch"));
  // seconds × 10^9 + nanoseconds, written without a wider integer type
  if (now.tv_sec == 0) return fmt::format("{}", now.tv_nsec);
  return fmt::format("{}{:09}", now.tv_sec, now.tv_nsec);
}

// Flushes every file written below `folder`, and the folders themselves, to
// disk: one flush of the file system that holds it.
std::expected<void, std::string> flush_tree(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(error_text(last_error()));
  const int flushed = ::syncfs(fd);
  const auto error = last_error();
  ::close(fd);
  if (flushed != 0) return std::unexpected(error_text(error));
  return {};
}

void flush_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void remove_ignoring_failure(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Moves the preserved entries back and drops the restore folder; answers
// `message`, or the rollback's own message when it fails (the restore folder
// then stays, holding what could not be moved back).
std::string abandon(const PreservedList& preserved, const fs::path& restore, std::string message) {
  if (auto back = rollback_preserved(preserved); !back) return back.error();
  remove_ignoring_failure(restore);
  return message;
}

bool exists_following_links(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::status(path, ignored));
}

// The profile folder without trailing separators and the folder holding it
// ("." for a single relative name); none for the root or an empty path.
struct Place {
  fs::path profile;
  fs::path parent;
};
std::optional<Place> place_of(const fs::path& given) {
  std::string text = given.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.empty() || text == "/") return std::nullopt;
  fs::path profile(text);
  auto parent = profile.parent_path();
  return Place{profile, parent.empty() ? fs::path(".") : parent};
}

}  // namespace

std::expected<void, std::string> install_restored_profile(const fs::path& given, std::string_view archive,
                                                          ReplacedProfile replaced) {
  const auto place = place_of(given);
  if (!place) return std::unexpected(std::string("浏览器数据目录无效"));
  const auto& [profile, parent] = *place;
  if (auto made = common::files::create_folders(parent); !made) return std::unexpected(error_text(made.error()));

  auto reading = clock_reading();
  if (!reading) return std::unexpected(reading.error());
  const auto restore = parent / (".user-data-restore-" + *reading);
  const auto backup = parent / (".user-data-backup-" + *reading);
  if (::mkdir(restore.c_str(), 0700) != 0) return std::unexpected(error_text(last_error()));
  std::error_code error;

  if (auto unpacked = extract_archive(archive, restore); !unpacked) {
    remove_ignoring_failure(restore);
    return unpacked;
  }

  PreservedList preserved;
  auto sorted = filter_restore_tree(restore, restore);
  if (sorted && exists_following_links(profile)) sorted = preserve_local_files(profile, profile, restore, preserved);
  // Nothing may be swapped in before it is on disk.
  if (sorted) sorted = flush_tree(restore);
  if (!sorted) return std::unexpected(abandon(preserved, restore, sorted.error()));

  const bool existed = exists_following_links(profile);
  if (existed) {
    fs::rename(profile, backup, error);
    if (error) return std::unexpected(abandon(preserved, restore, error_text(error)));
  }
  fs::rename(restore, profile, error);
  if (error) {
    const auto failure = error_text(error);
    if (existed) {
      fs::rename(backup, profile, error);
      if (error) return std::unexpected(error_text(error));
    }
    return std::unexpected(abandon(preserved, restore, failure));
  }
  flush_folder(parent);

  if (existed && replaced == ReplacedProfile::drop) {
    fs::remove_all(backup, error);
    if (error) return std::unexpected(error_text(error));
  }
  return {};
}

}  // namespace runtime_engine::user_data
