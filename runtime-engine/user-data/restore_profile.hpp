// Replacing a local profile folder with a downloaded archive: unpack into a
// fresh restore folder beside it, keep the local data that never travels by
// moving it over, flush everything to disk, and swap the folders by renames.
// A journal beside the profile (restore_journal.hpp) records each stage before
// it begins, so a restore cut off at any point is finished or rolled back by
// the next run of `finish_interrupted_restore`. Any failure before the swap
// leaves the profile as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime-engine/user-data/restore_steps.hpp"

namespace runtime_engine::user_data {

// Whether the replaced profile may be dropped after the swap.
enum class ReplacedProfile { keep, drop };

// Installs `archive` (already verified against the service's digest) as the
// profile at `profile` and records `revision` as its sync state. An earlier
// restore of the profile that was cut off is finished first. The old profile
// ends in ".user-data-backup-<N>" beside it, which is deleted when `replaced`
// says so. Synchronous file work.
std::expected<void, std::string> install_restored_profile(const std::filesystem::path& profile,
                                                          std::string_view archive, ReplacedProfile replaced,
                                                          std::uint64_t revision, const RestoreSteps& steps = {});

}  // namespace runtime_engine::user_data
