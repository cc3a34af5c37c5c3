// Finishing a restore that was cut off. Its journal (restore_journal.hpp)
// says how far it came: a restore still unpacking or sorting is rolled back
// (the local entries moved out go back, the restore folder goes), one that
// had begun the swap is finished (the restore folder becomes the profile, the
// backup is dropped when the restore said so, the revision is recorded).
// Either way one whole profile is left, and no restore folder. Run at
// start-up and before each restore or start of an account; each run may be
// cut off again and is simply run once more.
#pragma once

#include <expected>
#include <filesystem>
#include <ostream>
#include <string>

#include "runtime-engine/user-data/restore_journal.hpp"
#include "runtime-engine/user-data/restore_steps.hpp"

namespace runtime_engine::user_data {

// Finishes or rolls back the restore whose journal lies in `parent`; nothing
// without a journal. A failure leaves the journal for the next run.
std::expected<void, std::string> finish_interrupted_restore(const std::filesystem::path& parent,
                                                            const RestoreSteps& steps = {});

// The same for the folder that holds the profile folder `profile`; nothing
// for a path without a parent.
std::expected<void, std::string> finish_interrupted_restore_of(const std::filesystem::path& profile,
                                                               const RestoreSteps& steps = {});

// For every account folder in `accounts` (links count as none): finishes an
// interrupted restore of its profile; each failure is written to
// `diagnostics` as one line and the others go on.
void finish_interrupted_restores(const std::filesystem::path& accounts, std::ostream& diagnostics,
                                 const RestoreSteps& steps = {});

// The end of a restore once the restore folder has become the profile: drops
// the backup folder when the journal says so, records the revision in the
// sync state and removes the journal.
std::expected<void, std::string> complete_restore(const std::filesystem::path& parent, const RestoreJournal& journal,
                                                  const RestoreSteps& steps);

}  // namespace runtime_engine::user_data
