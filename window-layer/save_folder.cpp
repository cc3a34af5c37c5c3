/*
 * Picks the folder a save dialog opens in. Each candidate is checked with the error_code form of
 * is_directory, so an unreadable path counts as missing instead of throwing.
 */
#include "window-layer/save_folder.hpp"

#include <system_error>

namespace window_layer {

std::filesystem::path save_start_folder(const std::optional<std::filesystem::path>& xdg_download,
                                        const std::filesystem::path& home) {
  std::error_code error;
  if (xdg_download && !xdg_download->empty() && std::filesystem::is_directory(*xdg_download, error))
    return *xdg_download;
  if (std::filesystem::is_directory(home / "Downloads", error)) return home / "Downloads";
  return home;
}

}  // namespace window_layer
