/*
 * Builds a ShellCore in a fixed order: the dispatcher, then Config, ExitState and DownloadState,
 * then the runtime setup, the proxy endpoints and finally the automation bridge. Any failure
 * returns its text, and the partly built core is destroyed.
 */
#include "apps/desktop/shell/lib/shell_core.hpp"

#include <future>
#include <iostream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "apps/desktop/shell/lib/command_table.hpp"
#include "apps/desktop/shell/lib/runtime_setup.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/state/download_state.hpp"
#include "automation-bridge/lib/bridge.hpp"
#include "apps/desktop/shell/state/exit_state.hpp"

namespace shell {

// states_ is declared before dispatcher_, so it exists when its reference goes into the Context.
ShellCore::ShellCore(common::Runtime& runtime, window_layer::AppHandle& app)
    : dispatcher_(Context{runtime, app, states_}, command_table()) {}

std::expected<std::unique_ptr<ShellCore>, std::string> ShellCore::start(common::Runtime& runtime,
                                                                         window_layer::AppHandle& app, Config config) {
  // Created with new because the constructor is private and make_unique cannot reach it.
  std::unique_ptr<ShellCore> core(new ShellCore(runtime, app));
  core->states_.manage(std::make_shared<Config>(std::move(config)));
  core->states_.manage(std::make_shared<ExitState>());
  core->states_.manage(std::make_shared<DownloadState>());
  if (auto runtime_ready = set_up_runtime(app, core->states_, std::cerr); !runtime_ready) {
    return std::unexpected(runtime_ready.error());
  }
  // This needs AppState, which is only registered by set_up_runtime, so it must come after that
  // step.
  core->states_.get<AppState>().registry.set_proxy_endpoints(core->states_.get<Config>().proxy);

  // The automation bridge runs from here until the process ends; without it
  // the program does not start.
  auto bridge =
      boost::asio::co_spawn(runtime.io(), automation_bridge::Bridge::start(), boost::asio::use_future).get();
  // get() blocks start-up until the bridge coroutine on the runtime's executor has finished
  // starting or has failed.
  if (!bridge) return std::unexpected("cannot start the automation bridge: " + bridge.error().message());
  // The bridge is registered last, only once it has started.
  core->states_.manage(std::make_shared<automation_bridge::Bridge>(std::move(*bridge)));
  return core;
}

void ShellCore::shutdown() {}

}  // namespace shell
