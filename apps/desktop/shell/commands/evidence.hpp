// "save_automation_screenshot": stores one JPEG screenshot of an automation
// run under the application data folder as evidence.
#pragma once

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

Command save_automation_screenshot();

}  // namespace shell::commands
