/*
 * Commands that reach a session's automation extension through the Bridge kept in the state
 * registry. prepare_automation_session and execute_automation_node hold the AppState operation
 * gate for reading, and execute also requires the registry to report the session as running.
 * wait_automation_session, configure_media_session and clear_media_session take no gate. Bridge
 * failures map to fixed codes: AUTOMATION_PAIRING_FAILED, AUTOMATION_COMMAND_FAILED and
 * MEDIA_CONNECTION_FAILED. After a successful media configuration, the access is recorded in
 * SyncAccess.
 */
#include "apps/desktop/shell/commands/automation.hpp"

#include "apps/desktop/shell/lib/arguments.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/state/sync_access.hpp"
#include "automation-bridge/lib/bridge.hpp"

namespace shell::commands {

namespace {

// Wraps the bridge's error text with the pairing code; the prepare and wait commands both use it.
CommandError pairing_failed(std::string message) { return {"AUTOMATION_PAIRING_FAILED", std::move(message)}; }

}  // namespace

Command prepare_automation_session() {
  return task_command("prepare_automation_session",
                      [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
                        OSTRELIN_CO_TRY(auto session_id, read_argument(inv, "sessionId", common::json::read_string));
                        auto& bridge = ctx.states.get<automation_bridge::Bridge>();
                        // Held for the whole body: an exit or an update waits for it, and it waits for them.
                        auto gate = co_await ctx.states.get<AppState>().gate.read();
                        // The bridge's value is returned unchanged as the JSON answer; its error
                        // text is wrapped by pairing_failed.
                        auto nonce = co_await bridge.prepare(std::move(session_id));
                        if (!nonce) co_return reject(pairing_failed(std::move(nonce).error()));
                        co_return OrderedJson(std::move(*nonce));
                      });
}

Command wait_automation_session() {
  return task_command("wait_automation_session", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto session_id, read_argument(inv, "sessionId", common::json::read_string));
    auto& bridge = ctx.states.get<automation_bridge::Bridge>();
    // No gate is taken, so a long wait for the extension to pair does not hold back an exit or an
    // update that needs the gate for writing.
    auto paired = co_await bridge.wait_paired(std::move(session_id));
    if (!paired) co_return reject(pairing_failed(std::move(paired).error()));
    co_return OrderedJson(nullptr);
  });
}

Command execute_automation_node() {
  return task_command("execute_automation_node", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto session_id, read_argument(inv, "sessionId", common::json::read_string));
    OSTRELIN_CO_TRY(auto command_id, read_argument(inv, "commandId", common::json::read_string));
    // The node is accepted as any JSON value and passed to the bridge without inspection, together
    // with the deadline string.
    OSTRELIN_CO_TRY(auto node, read_argument(inv, "node", read_any_json));
    OSTRELIN_CO_TRY(auto deadline, read_argument(inv, "deadlineAt", common::json::read_string));
    // Held until the bridge answers: an exit waits for running nodes.
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.read();
    // The running check happens under the gate, so an exit cannot slip in between the check and
    // the bridge call; session_id is still intact here because it is moved only afterwards.
    if (!co_await state.registry.has_running_session(session_id)) {
      co_return reject(CommandError{"AUTOMATION_SESSION_NOT_RUNNING", "browser session is not running"});
    }
    auto& bridge = ctx.states.get<automation_bridge::Bridge>();
    // The execution is created first and awaited on the next line; every argument is moved into
    // it.
    auto executing = bridge.execute(std::move(session_id), std::move(command_id), std::move(node), std::move(deadline));
    auto result = co_await std::move(executing);
    if (!result) co_return reject(CommandError{"AUTOMATION_COMMAND_FAILED", std::move(result).error()});
    co_return OrderedJson(std::move(*result));
  });
}

Command configure_media_session() {
  return task_command("configure_media_session", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto session_id, read_argument(inv, "sessionId", common::json::read_string));
    OSTRELIN_CO_TRY(auto api_base_url, read_argument(inv, "apiBaseUrl", common::json::read_string));
    OSTRELIN_CO_TRY(auto auth_token, read_argument(inv, "authToken", common::json::read_string));
    auto& bridge = ctx.states.get<automation_bridge::Bridge>();
    // The program's own exit gives the session's lease back with this access.
    ServiceAccess access{api_base_url, auth_token};
    // This copy is kept because session_id is moved into the bridge, but the id is still needed
    // for media_configured once the bridge succeeds.
    const std::string session = session_id;
    auto configuring =
        bridge.configure_media(ctx.runtime, std::move(session_id), std::move(api_base_url), std::move(auth_token));
    auto configured = co_await std::move(configuring);
    if (!configured) co_return reject(CommandError{"MEDIA_CONNECTION_FAILED", std::move(configured).error()});
    // The access is recorded only after the bridge succeeds, so a failed configuration leaves
    // SyncAccess untouched.
    ctx.states.get<SyncAccess>().media_configured(session, std::move(access));
    co_return OrderedJson(nullptr);
  });
}

Command clear_media_session() {
  return task_command("clear_media_session", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto session_id, read_argument(inv, "sessionId", common::json::read_string));
    // clear_media yields no result to check, so this command answers null once the clear
    // completes.
    co_await ctx.states.get<automation_bridge::Bridge>().clear_media(std::move(session_id));
    co_return OrderedJson(nullptr);
  });
}

}  // namespace shell::commands
