#include "apps/desktop/shell/core/shell_core.hpp"

#include <future>
#include <iostream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "apps/desktop/shell/commands/command_table.hpp"
#include "apps/desktop/shell/core/runtime_setup.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/state/download_state.hpp"
#include "apps/desktop/shell/state/exit_state.hpp"
#include "apps/desktop/shell/state/mcp_state.hpp"
#include "apps/desktop/shell/state/sync_access.hpp"
#include "apps/desktop/shell/state/update_state.hpp"
#include "automation-bridge/lib/bridge.hpp"
#include "common/io/files.hpp"
#include "common/process/descriptors.hpp"

namespace shell {

ShellCore::ShellCore(common::Runtime& runtime, window_layer::AppHandle& app)
    : dispatcher_(Context{runtime, app, states_}, command_table()) {}

std::expected<std::unique_ptr<ShellCore>, std::string> ShellCore::start(common::Runtime& runtime,
                                                                        window_layer::AppHandle& app, Config config) {
  // Many agent or browser connections at once must not starve the program's
  // own work of descriptors.
  if (auto failed = common::descriptors::raise_open_file_limit()) {
    std::cerr << "cannot raise the open file limit: " << failed.message() << '\n';
  }
  std::unique_ptr<ShellCore> core(new ShellCore(runtime, app));
  // Registered while the application is built, in this order: UpdateState,
  // ExitState, DownloadState (each added here once a command needs it).
  core->states_.manage(std::make_shared<Config>(std::move(config)));
  core->states_.manage(std::make_shared<UpdateState>());
  core->states_.manage(std::make_shared<ExitState>());
  core->states_.manage(std::make_shared<DownloadState>());
  core->states_.manage(std::make_shared<SyncAccess>());
  if (auto runtime_ready = set_up_runtime(app, core->states_, std::cerr); !runtime_ready) {
    return std::unexpected(runtime_ready.error());
  }
  core->states_.get<AppState>().registry.set_proxy_endpoints(core->states_.get<Config>().proxy);

  // The automation bridge runs from here until the process ends; without it
  // the program does not start.
  auto bridge =
      boost::asio::co_spawn(runtime.io(), automation_bridge::Bridge::start(runtime), boost::asio::use_future).get();
  if (!bridge) return std::unexpected("cannot start the automation bridge: " + bridge.error());
  core->states_.manage(std::make_shared<automation_bridge::Bridge>(std::move(*bridge)));

  // The agent gateway: a failure leaves its fixed text in McpState and
  // start-up goes on; the error itself is not shown.
  auto data_dir = app.app_data_dir();
  if (!data_dir) return std::unexpected(std::move(data_dir).error());
  // The data folder holds profiles, cookies and tokens: private to the user.
  // A folder that cannot be made so is met again, with its own error, by
  // whatever needs it.
  (void)common::files::create_private_folder(*data_dir);
  auto start_agent_gateway =
      [&runtime,
       path = *data_dir / "mcp-connections.json"]() -> boost::asio::awaitable<std::optional<desktop_mcp::Server>> {
    auto started = co_await desktop_mcp::Server::start(runtime, path);
    if (!started) co_return std::nullopt;
    co_return std::move(*started);
  };
  auto started = boost::asio::co_spawn(runtime.io(), start_agent_gateway, boost::asio::use_future).get();
  auto mcp = std::make_shared<McpState>();
  if (started) {
    mcp->gateway = std::move(*started);
  } else {
    mcp->gateway = std::string(kMcpStartFailure);
  }
  core->states_.manage(std::move(mcp));
  core->signals_ = std::make_unique<ExitSignals>(Context{runtime, app, core->states_});
  return core;
}

void ShellCore::shutdown() { signals_.reset(); }

}  // namespace shell
