/*
 * Keeps the sync state file in the folder that holds the profile, not inside the profile. Writes
 * replace the whole file atomically. has_pending_user_data takes any text but a revision number as
 * uncommitted data. Without a state file, an existing profile counts as pending.
 */
#include "runtime-engine/user-data/sync_state.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>

#include "common/io/files.hpp"
#include "common/io/path_parts.hpp"
#include "common/utf8.hpp"

namespace runtime_engine::user_data {

namespace {

std::expected<std::filesystem::path, std::string> state_folder(std::string_view profile_path) {
  auto parent = common::paths::parent_text(profile_path);
  if (!parent) return std::unexpected(std::string(kInvalidProfileFolder));
  return std::filesystem::path(*parent);
}

}  // namespace

// For example "+0042" and "18446744073709551615" pass, while "+", "-1", "1 " and
// "18446744073709551616" fail.
bool is_revision_text(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // value * 10 + digit fits exactly when value <= (max - digit) / 10. At value
    // 1844674407370955161 with digit 6 the bound is 1844674407370955160, so the number is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

std::expected<void, std::string> write_sync_state(std::string_view profile_path, std::string_view contents) {
  auto folder = state_folder(profile_path);
  if (!folder) return std::unexpected(folder.error());
  // An empty parent skips creation, and the file is then written at the bare file name.
  if (!folder->empty()) {
    if (auto created = common::files::create_folders(*folder); !created) {
      return std::unexpected(common::files::error_text(created.error()));
    }
  }
  // Through a fresh temporary file of a unique name, never through a link
  // planted in the folder; private like the profile beside it.
  if (auto written =
          common::files::replace_atomically(*folder / kSyncStateFileName, contents, common::files::Access::owner);
      !written) {
    return std::unexpected(common::files::error_text(written.error()));
  }
  return {};
}

std::expected<void, std::string> mark_profile_dirty(std::string_view profile_path) {
  return write_sync_state(profile_path, "dirty");
}

std::expected<bool, std::string> has_pending_user_data(std::string_view profile_path) {
  auto folder = state_folder(profile_path);
  if (!folder) return std::unexpected(folder.error());
  auto text = common::files::read_file(*folder / kSyncStateFileName);
  if (text) {
    if (!common::text::is_valid_utf8(*text)) return std::unexpected(std::string(common::text::kInvalidUtf8));
    // "dirty" gives true and "17" gives false. Text with a trailing newline, such as "17\n", also
    // counts as pending.
    return !is_revision_text(*text);
  }
  // Only a missing file falls through to the existence check; any other read error is returned.
  if (text.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(common::files::error_text(text.error()));
  }
  std::error_code error;
  bool exists = std::filesystem::exists(std::filesystem::path(profile_path), error);
  // A missing profile while checking existence is not an error; it yields false.
  if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(common::files::error_text(error));
  return exists;
}

}  // namespace runtime_engine::user_data
