#include "apps/desktop/shell/commands/exit.hpp"

#include <algorithm>

#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/state/exit_state.hpp"

namespace shell::commands {

namespace {

using boost::asio::awaitable;
using runtime_engine::RuntimeStatus;

constexpr std::string_view kBrowserStillRunning = "本机浏览器仍在运行，请先在账号列表停止浏览器并同步数据。";

// Whether every account browser has ended (ephemeral sessions do not count).
awaitable<bool> may_leave(runtime_engine::RuntimeRegistry& registry) {
  auto accounts = co_await registry.snapshot();
  co_return std::none_of(accounts.begin(), accounts.end(), [](const runtime_engine::RuntimeSnapshot& account) {
    return account.status == RuntimeStatus::starting || account.status == RuntimeStatus::running;
  });
}

Command check_desktop_can_leave() {
  return task_command("check_desktop_can_leave", [](Context& ctx, Invocation) -> awaitable<Outcome> {
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.write();
    if (!co_await may_leave(state.registry)) co_return reject(std::string(kBrowserStillRunning));
    co_return OrderedJson(nullptr);
  });
}

Command finish_desktop_exit() {
  return task_command("finish_desktop_exit", [](Context& ctx, Invocation) -> awaitable<Outcome> {
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.write();
    if (!co_await may_leave(state.registry)) co_return reject(std::string(kBrowserStillRunning));
    co_await state.registry.stop_all_ephemeral();
    ctx.states.get<ExitState>().approved.exchange(true);
    ctx.app.exit(0);
    co_return OrderedJson(nullptr);
  });
}

}  // namespace

std::vector<Command> exit_commands() { return {check_desktop_can_leave(), finish_desktop_exit()}; }

}  // namespace shell::commands
