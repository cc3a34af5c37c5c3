// The folder a save dialog opens in.
#pragma once

#include <filesystem>
#include <optional>

namespace window_layer {

// The first of these that is an existing folder: the XDG user directory
// "DOWNLOAD" (`xdg_download`, when the user has one set), <home>/Downloads,
// and otherwise the home folder itself.
std::filesystem::path save_start_folder(const std::optional<std::filesystem::path>& xdg_download,
                                        const std::filesystem::path& home);

}  // namespace window_layer
