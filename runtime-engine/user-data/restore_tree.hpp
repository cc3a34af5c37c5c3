// Sorting a freshly unpacked profile against the local one before the swap:
// drop from the restore folder what never travels, move every local entry
// that does not travel into it (one rename each, remembered), and move them
// back when the restore is abandoned.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime-engine/user-data/restore_steps.hpp"

namespace runtime_engine::user_data {

// One moved local entry: (where it was in the profile, where it is now).
using PreservedList = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

// Deletes every entry below `folder` (inside `root`) that the upload rule
// does not allow. Deletions already done stay done on failure.
std::expected<void, std::string> filter_restore_tree(const std::filesystem::path& root,
                                                     const std::filesystem::path& folder);

// Moves every entry below `folder` (inside the profile `root`) that the
// upload rule does not carry to the same relative path in `restore`, and
// appends each move to `preserved`. Fails when a folder the rule expects is
// a link or not a folder. Each move is announced as the step "moved".
std::expected<void, std::string> preserve_local_files(const std::filesystem::path& root,
                                                      const std::filesystem::path& folder,
                                                      const std::filesystem::path& restore, PreservedList& preserved,
                                                      const RestoreSteps& steps = {});

// Moves back into `profile` every entry below `folder` (inside the restore
// folder `root`) that `preserve_local_files` would have moved out of a
// profile, at the same relative path: what was moved before a restore was cut
// off, found without the list of moves. The restore folder must hold nothing
// else the upload rule does not allow (it is filtered first). Each move is
// announced as the step "returned"; the first failure stops it.
std::expected<void, std::string> return_local_files(const std::filesystem::path& root,
                                                    const std::filesystem::path& folder,
                                                    const std::filesystem::path& profile, const RestoreSteps& steps);

// Renames the moved entries back, last first. The first failure stops it.
std::expected<void, std::string> rollback_preserved(const PreservedList& preserved);

}  // namespace runtime_engine::user_data
