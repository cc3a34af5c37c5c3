#include "apps/desktop/shell/lib/command_table.hpp"

#include "apps/desktop/shell/commands/health.hpp"
#include "apps/desktop/shell/commands/proxy.hpp"

namespace shell {

std::vector<Command> command_table() {
  std::vector<Command> table;
  table.push_back(commands::health());
  table.push_back(commands::test_local_proxy());
  table.push_back(commands::lookup_proxy_exit());
  return table;
}

}  // namespace shell
