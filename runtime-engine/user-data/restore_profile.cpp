#include "runtime-engine/user-data/restore_profile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/io/files.hpp"
#include "runtime-engine/user-data/archive/reader.hpp"
#include "runtime-engine/user-data/restore_journal.hpp"
#include "runtime-engine/user-data/restore_recovery.hpp"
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

bool exists_following_links(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::status(path, ignored));
}

// One restore in progress: its folders and its journal.
class Restore {
 public:
  Restore(fs::path parent, RestoreJournal journal, const RestoreSteps& steps)
      : parent_(std::move(parent)), journal_(std::move(journal)), steps_(steps) {}

  fs::path profile() const { return journal_.profile(parent_); }
  fs::path folder() const { return journal_.restore_folder(parent_); }
  fs::path backup() const { return journal_.backup_folder(parent_); }
  const RestoreJournal& journal() const { return journal_; }

  std::expected<void, std::string> enter(RestorePhase phase) {
    journal_.phase = phase;
    if (auto written = write_journal(parent_, journal_); !written) return std::unexpected(error_text(written.error()));
    return {};
  }

  // Gives up before anything was moved: the restore folder and the journal
  // go; answers `message`.
  std::string drop(std::string message) {
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
    (void)remove_journal(parent_);
    return message;
  }

  // Gives up after local entries were moved: they go back, then as `drop`.
  // When moving them back fails, the restore folder and the journal stay
  // (marked for rolling back), and the next recovery tries again.
  std::string abandon(const PreservedList& preserved, std::string message) {
    if (journal_.phase != RestorePhase::sort) {
      if (auto marked = enter(RestorePhase::sort); !marked) return marked.error();
    }
    if (auto back = rollback_preserved(preserved); !back) return back.error();
    return drop(std::move(message));
  }

 private:
  fs::path parent_;
  RestoreJournal journal_;
  const RestoreSteps& steps_;
};

}  // namespace

std::expected<void, std::string> install_restored_profile(const fs::path& given, std::string_view archive,
                                                          ReplacedProfile replaced, std::uint64_t revision,
                                                          const RestoreSteps& steps) {
  const auto place = profile_place(given);
  if (!place) return std::unexpected(std::string("浏览器数据目录无效"));
  const auto& [profile, parent] = *place;
  if (auto made = common::files::create_folders(parent); !made) return std::unexpected(error_text(made.error()));
  if (auto earlier = finish_interrupted_restore(parent, steps); !earlier) return earlier;

  auto reading = clock_reading();
  if (!reading) return std::unexpected(reading.error());
  Restore restore(
      parent, RestoreJournal{RestorePhase::unpack, *reading, profile.filename().string(), revision, replaced}, steps);
  if (auto begun = restore.enter(RestorePhase::unpack); !begun) return begun;
  reached(steps, "journal");
  if (::mkdir(restore.folder().c_str(), 0700) != 0) {
    // A folder of that name is not this restore's to remove.
    const auto failure = error_text(last_error());
    (void)remove_journal(parent);
    return std::unexpected(failure);
  }

  if (auto unpacked = extract_archive(archive, restore.folder()); !unpacked) {
    return std::unexpected(restore.drop(unpacked.error()));
  }
  reached(steps, "unpacked");
  if (auto filtered = filter_restore_tree(restore.folder(), restore.folder()); !filtered) {
    return std::unexpected(restore.drop(filtered.error()));
  }
  reached(steps, "filtered");

  PreservedList preserved;
  if (auto sorting = restore.enter(RestorePhase::sort); !sorting) return std::unexpected(restore.drop(sorting.error()));
  std::expected<void, std::string> sorted;
  if (exists_following_links(profile)) {
    sorted = preserve_local_files(profile, profile, restore.folder(), preserved, steps);
  }
  // Nothing may be swapped in before it is on disk.
  if (sorted) sorted = flush_tree(restore.folder());
  if (sorted) sorted = restore.enter(RestorePhase::swap);
  if (!sorted) return std::unexpected(restore.abandon(preserved, sorted.error()));
  reached(steps, "sorted");

  const bool existed = exists_following_links(profile);
  std::error_code error;
  if (existed) {
    fs::rename(profile, restore.backup(), error);
    if (error) return std::unexpected(restore.abandon(preserved, error_text(error)));
    reached(steps, "backed-up");
  }
  fs::rename(restore.folder(), profile, error);
  if (error) {
    const auto failure = error_text(error);
    if (existed) {
      fs::rename(restore.backup(), profile, error);
      // The journal still says swap: the next recovery finishes the restore.
      if (error) return std::unexpected(error_text(error));
    }
    return std::unexpected(restore.abandon(preserved, failure));
  }
  reached(steps, "swapped");
  (void)common::files::sync_folder(parent);
  return complete_restore(parent, restore.journal(), steps);
}

}  // namespace runtime_engine::user_data
