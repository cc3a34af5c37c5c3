// The record a restore keeps beside the profile while it replaces it: which
// restore and backup folders it uses, how far it has come, and what it is to
// finish with. It is on disk before the restore folder is made and goes only
// once the restore is complete or undone, so a restore that was cut off (the
// program killed, the machine stopped) can be finished or rolled back later.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "runtime-engine/user-data/restore_profile.hpp"

namespace runtime_engine::user_data {

inline constexpr std::string_view kRestoreJournalName = ".user-data-restore.journal";

// How far a restore has come, and so what finishing it means.
enum class RestorePhase {
  unpack,  // the restore folder holds (part of) the archive; the profile is untouched
  sort,    // local entries are moving from the profile into the restore folder
  swap,    // the restore folder is complete; it replaces the profile
};

struct RestoreJournal {
  RestorePhase phase = RestorePhase::unpack;
  std::string stamp;         // the N of ".user-data-restore-N" and ".user-data-backup-N"
  std::string profile_name;  // the profile folder's own name inside the parent folder
  std::uint64_t revision = 0;
  ReplacedProfile replaced = ReplacedProfile::keep;

  std::filesystem::path profile(const std::filesystem::path& parent) const { return parent / profile_name; }
  std::filesystem::path restore_folder(const std::filesystem::path& parent) const;
  std::filesystem::path backup_folder(const std::filesystem::path& parent) const;
};

// A profile folder without trailing separators and the folder holding it
// ("." for a single relative name).
struct ProfilePlace {
  std::filesystem::path profile;
  std::filesystem::path parent;
};
// None for the root or an empty path.
std::optional<ProfilePlace> profile_place(const std::filesystem::path& given);

// Writes the journal into `parent`, replacing any earlier one atomically and
// flushed to disk.
std::expected<void, std::error_code> write_journal(const std::filesystem::path& parent, const RestoreJournal& journal);

// The journal in `parent`: none when there is no file; an error when it
// cannot be read or is not a journal.
std::expected<std::optional<RestoreJournal>, std::string> read_journal(const std::filesystem::path& parent);

// Removes the journal (a missing one is fine) and flushes the folder.
std::expected<void, std::error_code> remove_journal(const std::filesystem::path& parent);

}  // namespace runtime_engine::user_data
