#include "runtime-engine/user-data/commit_cookie_files.hpp"

#include "runtime-engine/cookies/cookies.hpp"
#include "runtime-engine/user-data/sync_state.hpp"

namespace runtime_engine::user_data {

std::expected<void, RuntimeError> keep_local_cookie_store(const std::filesystem::path& profile) {
  return cookies::keep_local_store(profile);
}

bool cookie_store_newer_than_snapshot(const std::filesystem::path& profile) {
  auto pending = has_pending_user_data(profile.string());
  if (!pending || !*pending) return false;
  return cookies::store_digest(profile).has_value() && !cookies::store_written_here(profile);
}

}  // namespace runtime_engine::user_data
