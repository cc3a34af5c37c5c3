// Which profile entries travel to the service, which never leave the device,
// and which relative names are safe below a profile folder. Pure functions of
// a relative path with "/" separators ("Default/Network/Cookies").
#pragma once

#include <string_view>

namespace runtime_engine::user_data {

enum class EntryKind { file, folder };

// True when the entry is never archived, uploaded or restored: caches, data
// the browser rebuilds, and at the top of the profile the "Singleton*" lock
// entries and "DevToolsActivePort" (both case-sensitive).
bool excluded_path(std::string_view path);

// True when an entry of that kind belongs to the account's profile data: per
// browser profile folder ("Default", "Profile <digits>") the cookie databases
// with their companions and everything under "Local Storage" and "IndexedDB";
// plus the cookie snapshot file at the top.
bool upload_allowed(std::string_view path, EntryKind kind);

// True when `upload_allowed` holds for every entry below the folder `path`,
// of either kind: the "Local Storage" and "IndexedDB" folders and all below.
bool upload_allows_all_below(std::string_view path);

// True when the path may name an archive entry: non-empty; no NUL, ":" or
// "\"; no empty, "." or ".." component; and not excluded.
bool valid_relative_path(std::string_view path);

}  // namespace runtime_engine::user_data
