// Save destinations of web downloads: choose, register, release.
#pragma once

#include <string_view>

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

// The check of a file name offered to the save dialog: 1 to 1024 bytes, no
// slash, no backslash, no control character (below U+0020, U+007F to U+009F).
bool valid_download_name(std::string_view name);

Command choose_download_destination();
Command register_download_destination();
Command release_download_destination();

}  // namespace shell::commands
