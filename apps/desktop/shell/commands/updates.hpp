// Self-update: what the installed program is, downloading an offered release
// with progress events, installing it with a restart, and the installer page.
#pragma once

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

Command desktop_update_info();
Command download_desktop_update();
Command install_desktop_update();
Command open_desktop_installer();

}  // namespace shell::commands
