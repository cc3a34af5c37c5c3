/*
 * Builds the dispatcher's table: health first, then the mcp commands in their own order. A
 * repeated name makes the Dispatcher constructor throw.
 */
#include "apps/desktop/shell/lib/command_table.hpp"

#include "apps/desktop/shell/commands/health.hpp"
#include "apps/desktop/shell/commands/mcp.hpp"

namespace shell {

std::vector<Command> command_table() {
  std::vector<Command> table;
  table.push_back(commands::health());
  for (auto& command : commands::mcp()) table.push_back(std::move(command));
  return table;
}

}  // namespace shell
