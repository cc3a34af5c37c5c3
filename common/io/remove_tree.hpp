// Removal of a folder with everything in it, without ever following a
// symbolic link: a link inside the tree is removed as a link, and the walk
// works on descriptors opened with O_NOFOLLOW, so a link swapped in during the
// walk cannot lead it outside the tree.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace common::files {

// Removes `path` (a folder and its contents, or a single file or link). A path
// that does not exist is an error of the kind no_such_file_or_directory.
std::expected<void, std::error_code> remove_tree(const std::filesystem::path& path);

// As `remove_tree`, for the entry `name` of the folder open as `folder_fd`.
std::expected<void, std::error_code> remove_tree_at(int folder_fd, const char* name);

}  // namespace common::files
