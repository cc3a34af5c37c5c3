#include "runtime-engine/user-data/commit_cookie_files.hpp"
#include "runtime-engine/cookies/cookies.hpp"

namespace runtime_engine::user_data {

std::expected<void, RuntimeError> keep_local_cookie_store(const std::filesystem::path& profile) {
  return cookies::keep_local_store(profile);
}

}  // namespace runtime_engine::user_data
