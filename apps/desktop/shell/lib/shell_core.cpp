#include "apps/desktop/shell/lib/shell_core.hpp"

#include "apps/desktop/shell/lib/command_table.hpp"
#include "apps/desktop/shell/state/exit_state.hpp"

namespace shell {

ShellCore::ShellCore(common::Runtime& runtime, window_layer::AppHandle& app)
    : dispatcher_(Context{runtime, app, states_}, command_table()) {}

std::expected<std::unique_ptr<ShellCore>, std::string> ShellCore::start(common::Runtime& runtime,
                                                                         window_layer::AppHandle& app, Config config) {
  std::unique_ptr<ShellCore> core(new ShellCore(runtime, app));
  core->states_.manage(std::make_shared<Config>(std::move(config)));
  core->states_.manage(std::make_shared<ExitState>());
  return core;
}

void ShellCore::shutdown() {}

}  // namespace shell
