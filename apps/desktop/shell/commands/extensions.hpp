// "prepare_browser_extensions": the organisation's extensions as folders.
#pragma once

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

Command prepare_browser_extensions();

}  // namespace shell::commands
