// "test_local_proxy" (can a gateway start for this connection?) and
// "lookup_proxy_exit" (what the internet sees through it).
#pragma once

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

Command test_local_proxy();
Command lookup_proxy_exit();

}  // namespace shell::commands
