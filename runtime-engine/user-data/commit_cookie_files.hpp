// The cookie files of a commit: the mark of the cookie databases this device
// wrote last, kept when the cookie export before a commit failed.
#pragma once

#include <expected>
#include <filesystem>

#include "runtime-engine/error/error.hpp"

namespace runtime_engine::user_data {

// Records the profile's current cookie databases as the ones this device
// wrote last, so the next start does not import an older snapshot over them.
std::expected<void, RuntimeError> keep_local_cookie_store(const std::filesystem::path& profile);

}  // namespace runtime_engine::user_data
