#include "runtime-engine/user-data/commit_cookie_files.hpp"

#include "common/io/files.hpp"
#include "runtime-engine/cookies/cookies.hpp"
#include "runtime-engine/user-data/sync_state.hpp"

namespace runtime_engine::user_data {

std::expected<void, RuntimeError> keep_local_cookie_store(const std::filesystem::path& profile) {
  return cookies::keep_local_store(profile);
}

namespace {

// Whether a start marked the profile since its last restore or commit: its
// sync state holds something other than a revision. Without a sync state no
// start of this program has used the profile.
bool started_since_last_sync(const std::filesystem::path& profile) {
  if (!profile.has_parent_path()) return false;
  auto text = common::files::read_file(profile.parent_path() / kSyncStateFileName);
  return text && !is_revision_text(*text);
}

}  // namespace

bool cookie_store_newer_than_snapshot(const std::filesystem::path& profile) {
  return started_since_last_sync(profile) && !cookies::import_under_way(profile) &&
         cookies::store_digest(profile).has_value() && !cookies::store_written_here(profile);
}

}  // namespace runtime_engine::user_data
