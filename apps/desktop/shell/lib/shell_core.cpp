#include "apps/desktop/shell/lib/shell_core.hpp"

#include <iostream>

#include "apps/desktop/shell/lib/command_table.hpp"
#include "apps/desktop/shell/lib/runtime_setup.hpp"
#include "apps/desktop/shell/state/download_state.hpp"
#include "apps/desktop/shell/state/exit_state.hpp"

namespace shell {

ShellCore::ShellCore(common::Runtime& runtime, window_layer::AppHandle& app)
    : dispatcher_(Context{runtime, app, states_}, command_table()) {}

std::expected<std::unique_ptr<ShellCore>, std::string> ShellCore::start(common::Runtime& runtime,
                                                                         window_layer::AppHandle& app, Config config) {
  std::unique_ptr<ShellCore> core(new ShellCore(runtime, app));
  core->states_.manage(std::make_shared<Config>(std::move(config)));
  core->states_.manage(std::make_shared<ExitState>());
  core->states_.manage(std::make_shared<DownloadState>());
  if (auto runtime_ready = set_up_runtime(app, core->states_, std::cerr); !runtime_ready) {
    return std::unexpected(runtime_ready.error());
  }
  return core;
}

void ShellCore::shutdown() {}

}  // namespace shell
