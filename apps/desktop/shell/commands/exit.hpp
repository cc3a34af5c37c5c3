// Leaving the program, both under the operation gate for writing:
//   "check_desktop_can_leave" {}: null, or the refusal text while an account
//     browser is starting or running
//   "finish_desktop_exit" {}: the same check, then every ephemeral session is
//     stopped, the exit is approved and the program ends with status 0
#pragma once

#include <vector>

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

std::vector<Command> exit_commands();

}  // namespace shell::commands
