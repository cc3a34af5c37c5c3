// The sync state of a persistent profile: the file ".user-data-sync-state"
// beside the profile folder holds "dirty" or the last committed revision.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace runtime_engine::user_data {

inline constexpr std::string_view kSyncStateFileName = ".user-data-sync-state";
// A profile path without a parent folder.
inline constexpr std::string_view kInvalidProfileFolder = "浏览器数据目录无效";

// Writes `contents` as the state of the profile at `profile_path` (owner-only),
// replacing the file atomically.
std::expected<void, std::string> write_sync_state(std::string_view profile_path, std::string_view contents);
// `write_sync_state` with "dirty".
std::expected<void, std::string> mark_profile_dirty(std::string_view profile_path);
// Whether the profile holds data not yet committed: anything but a revision
// number in the state file; without a state file, whether the profile exists.
std::expected<bool, std::string> has_pending_user_data(std::string_view profile_path);

// True when `text` is wholly an unsigned 64-bit decimal number: an optional
// "+", one or more ASCII digits (leading zeros allowed), no overflow.
bool is_revision_text(std::string_view text);

}  // namespace runtime_engine::user_data
