// Putting a new program folder in the place of the old one.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace shell::updates {

// One rename of `from` to `to`; an empty error on success.
using Rename = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

// The renames a swap uses: `exchange` swaps two paths in one step (EINVAL or
// ENOSYS where the file system or the kernel cannot), `move` is a plain
// rename. Tests replace them to make one fail.
struct FolderRenames {
  Rename exchange;
  Rename move;
};
const FolderRenames& system_renames();

// Puts `replacement` in the place of `folder` and gives where the old folder
// is now. In one step where the file system allows it (the old folder is then
// at `replacement`); otherwise `folder` is renamed to `previous` and
// `replacement` to `folder`, and when that second rename fails `previous` is
// renamed back. Errors begin with "无法替换安装目录："; when the old folder could
// not be moved back the error names both folders, so nothing is left unsaid.
std::expected<std::filesystem::path, std::string> swap_folder(const std::filesystem::path& replacement,
                                                              const std::filesystem::path& folder,
                                                              const std::filesystem::path& previous,
                                                              const FolderRenames& renames = system_renames());

}  // namespace shell::updates
