/*
 * Builds the account browser commands as coroutine tasks that read their JSON arguments, take the
 * AppState operation gate for reading and forward to the runtime registry. Registry errors become
 * rejections through CommandError::from, and successful results are converted with to_json. The
 * read side of the gate is held for the whole body, so a writer of that gate, such as the exit
 * commands, waits for these calls to finish, and they in turn wait for the writer. exiting_error
 * supplies the refusal that starts get once the exit state's approved flag is set.
 */
#include "apps/desktop/shell/commands/accounts.hpp"

#include "apps/desktop/shell/lib/arguments.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/state/exit_state.hpp"
#include "browser-protocol/records.hpp"
#include "common/uuid.hpp"
#include "runtime-engine/user-data/sync_state.hpp"

namespace shell::commands {

namespace {

using boost::asio::awaitable;
using runtime_engine::to_json;

Command start_account() {
  return task_command("start_account", [](Context& ctx, Invocation inv) -> awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto request, read_argument(inv, "request", browser_protocol::read_start_request));
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.read();
    // The flag is read only after the gate is held: finish_desktop_exit sets it while holding the
    // gate for writing, so a start that acquires the gate after that exit always sees true and is
    // refused.
    if (ctx.states.get<ExitState>().approved.load()) co_return reject(exiting_error());
    // The parsed request is handed to the registry under shared ownership and cannot be modified
    // afterwards.
    auto shared = std::make_shared<const browser_protocol::StartAccountRequest>(std::move(request));
    auto started = co_await state.registry.start(shared);
    if (!started) co_return reject(CommandError::from(started.error()));
    co_return to_json(*started);
  });
}

Command stop_account() {
  return task_command("stop_account", [](Context& ctx, Invocation inv) -> awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto account_id, read_argument(inv, "accountId", common::json::read_string));
    // The lease is optional here and passed on as an optional, unlike in renew_account_lease,
    // where it is required.
    OSTRELIN_CO_TRY(auto lease, read_optional_argument(inv, "lease", browser_protocol::read_lease));
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.read();
    auto stopped = co_await state.registry.stop_checked(account_id, lease);
    if (!stopped) co_return reject(CommandError::from(stopped.error()));
    co_return to_json(*stopped);
  });
}

Command get_local_runtime_state() {
  return task_command("get_local_runtime_state", [](Context& ctx, Invocation) -> awaitable<Outcome> {
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.read();
    auto list = co_await state.registry.snapshot();
    co_return to_json(list);
  });
}

Command renew_account_lease() {
  return task_command("renew_account_lease", [](Context& ctx, Invocation inv) -> awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto account_id, read_argument(inv, "accountId", common::json::read_string));
    OSTRELIN_CO_TRY(auto lease, read_argument(inv, "lease", browser_protocol::read_lease));
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.read();
    auto renewed = co_await state.registry.renew_lease(account_id, lease);
    if (!renewed) co_return reject(CommandError::from(renewed.error()));
    // A successful renewal carries no data, so the answer is JSON null.
    co_return OrderedJson(nullptr);
  });
}

Command account_has_pending_user_data() {
  return task_command("account_has_pending_user_data", [](Context& ctx, Invocation inv) -> awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto account_id, read_argument(inv, "accountId", common::json::read_string));
    // The id must parse as a UUID before it names a folder; text that does not parse is rejected
    // with a fixed message, and the path uses the parsed id's to_string form rather than the raw
    // argument.
    auto id = common::parse_uuid(account_id);
    if (!id) co_return reject(std::string("账号标识无效"));
    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.read();
    auto data_dir = ctx.app.app_data_dir();
    if (!data_dir) co_return reject(data_dir.error());
    // For example, the folder is <app data>/accounts/<uuid>/user-data; a failure to resolve the
    // data folder or to inspect it is passed back as the rejection text.
    const auto profile = *data_dir / "accounts" / id->to_string() / "user-data";
    auto pending = runtime_engine::user_data::has_pending_user_data(profile.string());
    if (!pending) co_return reject(pending.error());
    co_return OrderedJson(*pending);
  });
}

}  // namespace

// Shared by start_account and start_ephemeral_session, so both refusals carry the code
// USER_DATA_SYNC_FAILED.
CommandError exiting_error() { return {"USER_DATA_SYNC_FAILED", "客户端正在退出，无法启动浏览器"}; }

std::vector<Command> account_runtime_commands() {
  return {start_account(), stop_account(), get_local_runtime_state(), renew_account_lease(),
          account_has_pending_user_data()};
}

}  // namespace shell::commands
