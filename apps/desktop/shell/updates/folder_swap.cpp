/*
 * Replaces an install folder with a prepared one by renaming. It first tries one atomic exchange
 * of the two paths, and otherwise uses two plain renames with a rollback. `system_renames`
 * supplies the real system calls, and `swap_folder` takes them as a parameter. The result is the
 * path where the old folder now lies.
 */
#include "apps/desktop/shell/updates/folder_swap.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/io/files.hpp"

namespace shell::updates {

namespace {

namespace fs = std::filesystem;

// Must run straight after the failing call, before anything else can change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::string failed(const std::error_code& error) {
  return fmt::format("无法替换安装目录：{}", common::files::error_text(error));
}

}  // namespace

const FolderRenames& system_renames() {
  static const FolderRenames renames{
      [](const fs::path& from, const fs::path& to) {
        // RENAME_EXCHANGE needs both paths to exist and swaps them at once, so afterwards the old
        // folder sits at `from`.
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0 ? std::error_code()
                                                                                               : last_error();
      },
      [](const fs::path& from, const fs::path& to) {
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
      },
  };
  return renames;
}

std::expected<fs::path, std::string> swap_folder(const fs::path& replacement, const fs::path& folder,
                                                 const fs::path& previous, const FolderRenames& renames) {
  const auto exchanged = renames.exchange(replacement, folder);
  // An empty error code tests false, meaning the exchange worked and the old folder is now at
  // `replacement`.
  if (!exchanged) return replacement;
  // Only the two codes for an unsupported exchange lead to the fallback; any other error returns
  // with nothing moved.
  if (exchanged != std::errc::invalid_argument && exchanged != std::errc::function_not_supported)
    return std::unexpected(failed(exchanged));

  if (auto moved = renames.move(folder, previous)) return std::unexpected(failed(moved));
  const auto placed = renames.move(replacement, folder);
  if (!placed) return previous;
  // The second rename failed with `folder` now vacant, so the old folder is moved back; if that
  // also fails, the error names both paths.
  if (auto restored = renames.move(previous, folder)) {
    return std::unexpected(fmt::format("{}；旧的安装目录未能移回原处 {}，现在位于 {}：{}", failed(placed),
                                       folder.string(), previous.string(), common::files::error_text(restored)));
  }
  return std::unexpected(failed(placed));
}

}  // namespace shell::updates
