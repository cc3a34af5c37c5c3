/*
 * Arms a recording in an account's running browser session. It checks that the account id is a
 * UUID and that the registry shows that account and session running. It then picks a fresh
 * recording id and file in the organisation and user's recordings folder, and has the bridge set
 * up storage for it. Last it sends a recording.arm node through the session and answers the id
 * only when that node finished. Every refusal carries the RECORDING_ERROR code.
 */
#include "apps/desktop/shell/commands/recording_arm.hpp"

#include "apps/desktop/shell/commands/recordings.hpp"
#include "apps/desktop/shell/lib/arguments.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "automation-bridge/lib/bridge.hpp"
#include "common/uuid.hpp"

namespace shell::commands {

namespace {

using boost::asio::awaitable;

CommandError failure(std::string message) { return {"RECORDING_ERROR", std::move(message)}; }

// Whether the account's browser runs with that session, after the registry
// has settled its entries.
awaitable<bool> account_session_running(AppState& app_state, const std::string& account_id,
                                        const std::string& session_id) {
  // The scan covers every entry. Only one matching both the account and the session, with running
  // status, counts; a stopped entry for the same pair answers false.
  auto listing = app_state.registry.snapshot();
  auto snapshots = co_await std::move(listing);
  for (const auto& snapshot : snapshots) {
    if (snapshot.account_id == account_id && snapshot.session_id == session_id &&
        snapshot.status == runtime_engine::RuntimeStatus::running) {
      co_return true;
    }
  }
  co_return false;
}

automation_bridge::Json arming_node(const std::string& recording_id) {
  return {{"type", "recording.arm"}, {"config", {{"recordingId", recording_id}}}};
}

}  // namespace

Command arm_automation_recording() {
  return task_command("arm_automation_recording", [](Context& ctx, Invocation inv) -> awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto account_id, read_argument(inv, "accountId", common::json::read_string));
    OSTRELIN_CO_TRY(auto session_id, read_argument(inv, "sessionId", common::json::read_string));
    OSTRELIN_CO_TRY(auto organization_id, read_argument(inv, "organizationId", common::json::read_string));
    OSTRELIN_CO_TRY(auto user_id, read_argument(inv, "userId", common::json::read_string));
    OSTRELIN_CO_TRY(auto name, read_argument(inv, "name", common::json::read_string));
    OSTRELIN_CO_TRY(auto platform, read_argument(inv, "platform", common::json::read_string));

    // Only the account id is checked as a UUID here. The organisation and user ids are checked by
    // recordings_directory, and the session id is only matched against the registry.
    if (auto parsed = common::parse_uuid(account_id); !parsed) co_return reject(failure(parsed.error()));
    auto checking = account_session_running(ctx.states.get<AppState>(), account_id, session_id);
    if (!co_await std::move(checking)) co_return reject(failure("账号浏览器未运行"));

    const std::string recording_id = common::uuid_v4().to_string();
    auto folder = recordings_directory(ctx.app, organization_id, user_id);
    if (!folder) co_return reject(folder.error());
    automation_bridge::Json document = {{"id", recording_id},
                                        {"accountId", account_id},
                                        {"name", name},
                                        {"platform", platform},
                                        {"sessionId", session_id}};

    auto& bridge = ctx.states.get<automation_bridge::Bridge>();
    // The file is <folder>/<recording id>.json, the same <id>.json form that the delete command
    // builds from a recording id.
    auto arming = bridge.arm_recording(session_id, *folder / (recording_id + ".json"), std::move(document));
    if (auto armed = co_await std::move(arming); !armed) co_return reject(failure(std::move(armed).error()));

    // The recorder stays installed whatever the extension answers: batches of
    // this recording are still stored.
    auto executing = bridge.execute(session_id, common::uuid_v4().to_string(), arming_node(recording_id), "");
    auto result = co_await std::move(executing);
    if (!result) co_return reject(failure(std::move(result).error()));
    auto state = result->find("state");
    // A result without a state counts as not finished. Only the page_unavailable error code gets
    // its own message; any other outcome gets the general one.
    if (state == result->end() || *state != "finished") {
      auto code = result->find("errorCode");
      if (code != result->end() && *code == "page_unavailable") {
        co_return reject(failure("录制页面无法打开，请检查网址或网络后重试"));
      }
      co_return reject(failure("无法启动录制控件，请关闭录制浏览器后重试"));
    }
    co_return OrderedJson(recording_id);
  });
}

}  // namespace shell::commands
