// Installing an update package: a gzip-compressed tar archive of the whole
// program folder (the folder above the executable's "bin"), unpacked next to
// that folder and swapped in by renaming. Only a folder that carries the
// marker file is ever replaced, so a program installed into a shared prefix
// (such as /usr) is never touched.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace shell::updates {

// The file at the top of a program folder that may be replaced by updates.
inline constexpr std::string_view kProgramFolderMarker = ".ostrelin-program-folder";

inline constexpr std::string_view kNotUpdatableText = "此安装位置不支持自动更新，请手动下载安装";
inline constexpr std::string_view kInvalidPackageText = "更新包内容无效";

// The program folder of `executable`: the parent of the folder holding it.
std::filesystem::path program_folder(const std::filesystem::path& executable);

// Unpacks `package` into a sibling of the program folder, checks that it holds
// the marker and the program at the same place as `executable`, and swaps it
// in for the old folder (`swap_folder`), which is then removed. On failure the
// unpacked copy is removed and the old folder stays in place, or the error
// says where it is.
std::expected<void, std::string> install_package(std::string_view package, const std::filesystem::path& executable);

}  // namespace shell::updates
