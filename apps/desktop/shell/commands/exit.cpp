/*
 * Builds the two exit commands, both holding the AppState operation gate for writing, so they run
 * only after every read-gated command has finished and block new ones meanwhile. Each refuses with
 * a fixed message while the registry reports an account browser as active. finish_desktop_exit
 * then stops ephemeral sessions, sets the exit state's approved flag and asks the app to exit with
 * status 0.
 */
#include "apps/desktop/shell/commands/exit.hpp"

#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/state/exit_state.hpp"

namespace shell::commands {

namespace {

using boost::asio::awaitable;

constexpr std::string_view kBrowserStillRunning = "本机浏览器仍在运行，请先在账号列表停止浏览器并同步数据。";

Command check_desktop_can_leave() {
  return task_command("check_desktop_can_leave", [](Context& ctx, Invocation) -> awaitable<Outcome> {
    auto& state = ctx.states.get<AppState>();
    // Taking the write side means no account start or stop is in flight while the active check
    // runs.
    auto gate = co_await state.gate.write();
    if (co_await state.registry.account_browser_active()) co_return reject(std::string(kBrowserStillRunning));
    co_return OrderedJson(nullptr);
  });
}

Command finish_desktop_exit() {
  return task_command("finish_desktop_exit", [](Context& ctx, Invocation) -> awaitable<Outcome> {
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.write();
    if (co_await state.registry.account_browser_active()) co_return reject(std::string(kBrowserStillRunning));
    // The order matters: ephemeral sessions are stopped, then the flag is set so later starts are
    // refused, then the program exits, all while the write gate is still held.
    co_await state.registry.stop_all_ephemeral();
    ctx.states.get<ExitState>().approved.exchange(true);
    ctx.app.exit(0);
    co_return OrderedJson(nullptr);
  });
}

}  // namespace

std::vector<Command> exit_commands() { return {check_desktop_can_leave(), finish_desktop_exit()}; }

}  // namespace shell::commands
