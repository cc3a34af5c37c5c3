/*
 * Builds the ephemeral session commands, each under the AppState operation gate for reading,
 * forwarding to the runtime registry. A start is refused with exiting_error once the exit has been
 * approved, checked after the gate is held in the same way as for account browsers. A stop first
 * clears the session's media access in the bridge and then stops the session in the registry.
 * Registry errors become rejections through CommandError::from.
 */
#include "apps/desktop/shell/commands/ephemeral_sessions.hpp"

#include "apps/desktop/shell/commands/accounts.hpp"
#include "apps/desktop/shell/lib/arguments.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/state/exit_state.hpp"
#include "automation-bridge/lib/bridge.hpp"
#include "browser-protocol/records.hpp"

namespace shell::commands {

namespace {

using boost::asio::awaitable;
using runtime_engine::to_json;

Command start_ephemeral_session() {
  return task_command("start_ephemeral_session", [](Context& ctx, Invocation inv) -> awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto request, read_argument(inv, "request", browser_protocol::read_start_request));
    // The idle timeout is an optional unsigned count of seconds, passed to the registry as an
    // optional without any bound checked here.
    OSTRELIN_CO_TRY(auto idle_timeout, read_optional_argument(inv, "idleTimeoutSecs", common::json::read_u64));
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.read();
    // Checked after the gate is acquired, so a start that follows finish_desktop_exit is refused
    // rather than launching a session after the ephemeral sessions were stopped.
    if (ctx.states.get<ExitState>().approved.load()) co_return reject(exiting_error());
    auto shared = std::make_shared<const browser_protocol::StartAccountRequest>(std::move(request));
    auto started = co_await state.registry.start_ephemeral(shared, idle_timeout);
    if (!started) co_return reject(CommandError::from(started.error()));
    co_return to_json(*started);
  });
}

Command list_ephemeral_sessions() {
  return task_command("list_ephemeral_sessions", [](Context& ctx, Invocation) -> awaitable<Outcome> {
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.read();
    auto list = co_await state.registry.ephemeral_sessions();
    co_return to_json(list);
  });
}

Command stop_ephemeral_session() {
  return task_command("stop_ephemeral_session", [](Context& ctx, Invocation inv) -> awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto session_id, read_argument(inv, "sessionId", common::json::read_string));
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.read();
    // Media access is cleared and awaited before the registry stop, all under the same read gate.
    auto clearing = ctx.states.get<automation_bridge::Bridge>().clear_media(session_id);
    co_await std::move(clearing);
    auto stopped = co_await state.registry.stop_ephemeral(session_id);
    if (!stopped) co_return reject(CommandError::from(stopped.error()));
    // A successful stop answers null, not a snapshot.
    co_return OrderedJson(nullptr);
  });
}

}  // namespace

std::vector<Command> ephemeral_session_commands() {
  return {start_ephemeral_session(), list_ephemeral_sessions(), stop_ephemeral_session()};
}

}  // namespace shell::commands
