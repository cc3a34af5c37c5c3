// The cookie files of a commit: the mark of the cookie databases this device
// wrote last, kept when the cookie export before a commit failed, and whether
// the databases hold cookies newer than the profile's cookie snapshot.
#pragma once

#include <expected>
#include <filesystem>

#include "runtime-engine/error/error.hpp"

namespace runtime_engine::user_data {

// Records the profile's current cookie databases as the ones this device
// wrote last, so the next start does not import an older snapshot over them.
std::expected<void, RuntimeError> keep_local_cookie_store(const std::filesystem::path& profile);

// Whether the profile's cookie databases are newer than its cookie snapshot:
// a browser started on the profile since its last restore or commit (the
// sync state holds "dirty", not a revision) left databases other than the
// ones this device last wrote or read through the snapshot (the cookie state
// file). Databases a restore brought came with the snapshot packed beside
// them, and a profile without a sync state was never started here: neither
// is newer; without databases there is nothing newer. Nor are databases
// under the import mark: an import of the snapshot was cut off in them.
bool cookie_store_newer_than_snapshot(const std::filesystem::path& profile);

}  // namespace runtime_engine::user_data
