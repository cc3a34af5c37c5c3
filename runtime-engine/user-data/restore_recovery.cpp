/*
 * Finishes or undoes a profile restore that a journal shows was cut off.
 * finish_interrupted_restore rolls a swap-phase restore forward and an earlier one back.
 * complete_restore ends both a roll forward and a normal install: it drops the backup if asked,
 * writes the sync state, and only then removes the journal. Because the journal goes last, a run
 * cut off again finds it and repeats the remaining steps.
 */
#include "runtime-engine/user-data/restore_recovery.hpp"

#include "common/io/files.hpp"
#include "runtime-engine/user-data/restore_tree.hpp"
#include "runtime-engine/user-data/sync_state.hpp"

namespace runtime_engine::user_data {

namespace fs = std::filesystem;

namespace {

std::string io_text(const std::error_code& error) { return common::files::error_text(error); }

// Whether something is at `path`, the link itself when it is one.
bool present(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// Unlike present, this follows links, so a link to a missing folder counts as no profile.
bool profile_present(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::status(path, ignored));
}

std::expected<void, std::string> drop_journal(const fs::path& parent) {
  if (auto removed = remove_journal(parent); !removed) return std::unexpected(io_text(removed.error()));
  return {};
}

// Before the swap: every local entry moved out goes back to the profile, then
// the restore folder and the journal go.
std::expected<void, std::string> roll_back(const fs::path& parent, const RestoreJournal& journal,
                                           const RestoreSteps& steps) {
  const auto restore = journal.restore_folder(parent);
  // With the restore folder gone, only the journal remains to remove. In the unpack phase nothing
  // was moved out, so the folder is just deleted.
  if (present(restore)) {
    if (journal.phase == RestorePhase::sort) {
      if (auto back = return_local_files(restore, restore, journal.profile(parent), steps); !back) return back;
    }
    std::error_code error;
    fs::remove_all(restore, error);
    if (error) return std::unexpected(io_text(error));
  }
  return drop_journal(parent);
}

// The restore folder was complete: it becomes the profile.
std::expected<void, std::string> roll_forward(const fs::path& parent, const RestoreJournal& journal,
                                              const RestoreSteps& steps) {
  const auto profile = journal.profile(parent);
  const auto restore = journal.restore_folder(parent);
  const auto backup = journal.backup_folder(parent);
  std::error_code error;
  if (present(restore)) {
    // The swap had not finished. A profile still in place becomes the backup first, and one
    // already renamed away is skipped.
    if (profile_present(profile)) {
      fs::rename(profile, backup, error);
      if (error) return std::unexpected(io_text(error));
      reached(steps, "backed-up");
    }
    fs::rename(restore, profile, error);
    if (error) return std::unexpected(io_text(error));
    reached(steps, "swapped");
    (void)common::files::sync_folder(parent);
  } else if (!profile_present(profile) && present(backup)) {
    // The new profile is gone (not by this program): the old one is whole.
    fs::rename(backup, profile, error);
    if (error) return std::unexpected(io_text(error));
    return drop_journal(parent);
  }
  // Also reached when the restore folder is gone and the profile is present: the swap had finished
  // and only completing was left.
  return complete_restore(parent, journal, steps);
}

}  // namespace

std::expected<void, std::string> complete_restore(const fs::path& parent, const RestoreJournal& journal,
                                                  const RestoreSteps& steps) {
  const auto backup = journal.backup_folder(parent);
  if (journal.replaced == ReplacedProfile::drop && present(backup)) {
    std::error_code error;
    fs::remove_all(backup, error);
    if (error) return std::unexpected(io_text(error));
    reached(steps, "backup-dropped");
  }
  // The state is written before the journal goes, so a cut here leaves a journal that leads back
  // to this function.
  if (auto written = write_sync_state(journal.profile(parent).string(), std::to_string(journal.revision)); !written)
    return written;
  reached(steps, "state-written");
  return drop_journal(parent);
}

std::expected<void, std::string> finish_interrupted_restore(const fs::path& parent, const RestoreSteps& steps) {
  auto journal = read_journal(parent);
  if (!journal) return std::unexpected(journal.error());
  if (!*journal) return {};
  // Only the swap phase means the restore folder was complete; unpack and sort both roll back.
  auto finished = (*journal)->phase == RestorePhase::swap ? roll_forward(parent, **journal, steps)
                                                          : roll_back(parent, **journal, steps);
  if (finished) reached(steps, "recovered");
  return finished;
}

std::expected<void, std::string> finish_interrupted_restore_of(const fs::path& profile, const RestoreSteps& steps) {
  const auto place = profile_place(profile);
  // An empty or root path has no parent folder, so there is no journal to finish.
  if (!place) return {};
  return finish_interrupted_restore(place->parent, steps);
}

void finish_interrupted_restores(const fs::path& accounts, std::ostream& diagnostics, const RestoreSteps& steps) {
  std::error_code error;
  fs::directory_iterator it(accounts, error);
  if (error) return;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code type_error;
    // Symlinks, non-folders and entries whose type cannot be read are skipped. Each remaining
    // folder is treated as a profile's parent.
    if (it->is_symlink(type_error) || !it->is_directory(type_error) || type_error) continue;
    // A failure in one folder is reported, and the loop moves on to the next.
    if (auto finished = finish_interrupted_restore(it->path(), steps); !finished) {
      diagnostics << "interrupted profile restore in " << it->path().string() << " not finished: " << finished.error()
                  << '\n';
    }
  }
  diagnostics.flush();
}

}  // namespace runtime_engine::user_data
