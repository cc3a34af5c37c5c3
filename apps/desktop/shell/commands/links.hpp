// "open_external_url" and "open_platform_authorization".
#pragma once

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

Command open_external_url();
Command open_platform_authorization();

}  // namespace shell::commands
