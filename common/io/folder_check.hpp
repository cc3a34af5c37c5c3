// A folder checked for what another local user could do to it, and held
// open as it was checked: what is made in it later goes through the open
// folder, never through its path looked up again.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/io/files.hpp"

namespace common::paths {

// What the folder itself must be.
enum class FolderKind {
  // Not a link, this user's, and nobody else may enter it (0700).
  private_to_user,
  // This user's (a link to it is followed, as the links above it are), and
  // nobody else may write into it.
  users_own,
};

// Opens `folder` (O_PATH), one part at a time from "/" without following a
// link by name. Every folder the walk passes through must be the system's
// (root's) or this user's and, when others may write into it, sticky (only
// the owner of an entry may rename or remove it): then no other user can
// rename anything on its path. A link on the way counts only when it lies in
// such a folder and is root's or the user's (the owner of a link may replace
// it even in a sticky folder); its target is then walked by the same rule.
// Error: what is wrong, without the folder's name: "does not exist", "is a
// link", "belongs to uid 4242", "is open to other users (mode 0755)", "lies
// in /x, which belongs to uid 4242", "lies in /x, which lets other users
// rename what it holds (mode 0777)", "leads through the link /x/l, which
// belongs to uid 4242".
std::expected<files::Descriptor, std::string> open_checked_folder(const std::filesystem::path& folder, FolderKind kind);

// What keeps `folder` from holding entries that no other user may rename or
// remove: none when it is the system's or this user's and, when others may
// write into it, sticky. A folder that cannot be read has no fault here.
std::optional<std::string> shared_folder_fault(const std::filesystem::path& folder);

// `name` in the folder open as `folder`, as a path that reaches it through
// that descriptor ("/proc/self/fd/N/name"), for calls that take no folder
// descriptor (binding or connecting a Unix socket).
std::filesystem::path through(const files::Descriptor& folder, std::string_view name);

}  // namespace common::paths
