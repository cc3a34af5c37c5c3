// The commands the front end can invoke, in the order they are registered.
#pragma once

#include <vector>

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell {

std::vector<Command> command_table();

}  // namespace shell
