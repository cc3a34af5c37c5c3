// "health": a fixed liveness answer.
#pragma once

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

Command health();

}  // namespace shell::commands
