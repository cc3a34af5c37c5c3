/*
 * Commits and restores an account's browser profile through the user-data service. Both commands
 * hold the application's operation gate for reading, so they can overlap each other but not an
 * update install, which takes it for writing. commit_profile first exports the account's cookies,
 * then commits the profile on top of the given base revision. Restore claims the profile from the
 * registry, replaces it with the granted revision and then tells SyncAccess.
 */
#include "apps/desktop/shell/commands/user_data.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "apps/desktop/shell/lib/arguments.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/state/config.hpp"
#include "apps/desktop/shell/state/sync_access.hpp"
#include "browser-protocol/records.hpp"
#include "runtime-engine/user-data/client.hpp"
#include "runtime-engine/user-data/commit_cookie_files.hpp"

namespace shell::commands {

namespace {

namespace user_data = runtime_engine::user_data;

Outcome sync_failed(std::string message) { return reject(CommandError{"USER_DATA_SYNC_FAILED", std::move(message)}); }

}  // namespace

boost::asio::awaitable<std::expected<std::uint64_t, std::string>> commit_profile(Context& ctx, CommitRequest request) {
  auto& state = ctx.states.get<AppState>();
  // The client is made before any cookie work, so a client that cannot be created fails before the
  // profile is touched.
  auto client = user_data::UserDataSync::create(ctx.runtime, request.api_base_url, std::move(request.auth_token));
  if (!client) co_return std::unexpected(client.error());

  // The cookies a killed run left (in a browser still running on the profile,
  // or in cookie databases newer than the snapshot) are exported; otherwise
  // the export is this run's browser's.
  auto exported = co_await state.registry.export_cookies_of_earlier_run(request.account_id, request.profile);
  // An empty result from the earlier-run export means no killed run left cookies. Only then is the
  // current browser's session exported through its lease, so from here the value always holds a
  // success or a failure.
  if (!exported) exported = co_await state.registry.export_session_cookies(request.account_id, request.lease);
  if (!*exported) {
    // The commit goes on either way; each failure leaves its line.
    if (auto kept = user_data::keep_local_cookie_store(request.profile); !kept) {
      std::fputs(
          fmt::format("cookie store mark failed for {}: {}\n", request.account_id, kept.error().display()).c_str(),
          stderr);
    }
    std::fputs(
        fmt::format("cookie export failed for {}: {}\n", request.account_id, exported->error().display()).c_str(),
        stderr);
  }
  // The answer is the service's new revision number or its message, passed straight through.
  co_return co_await client->commit(std::move(request.account_id), std::move(request.profile),
                                    std::move(request.browser_version), request.base_revision, request.lease);
}

Command commit_account_user_data() {
  return task_command("commit_account_user_data", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    CommitRequest request;
    OSTRELIN_CO_TRY(request.account_id, read_argument(inv, "accountId", common::json::read_string));
    OSTRELIN_CO_TRY(request.profile, read_argument(inv, "userDataPath", common::json::read_string));
    OSTRELIN_CO_TRY(request.browser_version, read_argument(inv, "browserVersion", common::json::read_string));
    OSTRELIN_CO_TRY(request.base_revision, read_argument(inv, "baseRevision", common::json::read_u64));
    OSTRELIN_CO_TRY(request.lease, read_argument(inv, "lease", browser_protocol::read_lease));
    OSTRELIN_CO_TRY(request.api_base_url, read_argument(inv, "apiBaseUrl", common::json::read_string));
    OSTRELIN_CO_TRY(request.auth_token, read_argument(inv, "authToken", common::json::read_string));

    // The guard lives until the coroutine returns, so it covers the whole export and commit.
    auto gate = co_await ctx.states.get<AppState>().gate.read();
    auto committed = co_await commit_profile(ctx, std::move(request));
    if (!committed) co_return sync_failed(committed.error());
    co_return OrderedJson(*committed);
  });
}

Command restore_account_user_data() {
  return task_command("restore_account_user_data", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto account_id, read_argument(inv, "accountId", common::json::read_string));
    OSTRELIN_CO_TRY(auto profile, read_argument(inv, "userDataPath", common::json::read_string));
    OSTRELIN_CO_TRY(auto granted_revision, read_argument(inv, "grantedRevision", common::json::read_u64));
    OSTRELIN_CO_TRY(auto api_base_url, read_argument(inv, "apiBaseUrl", common::json::read_string));
    OSTRELIN_CO_TRY(auto auth_token, read_argument(inv, "authToken", common::json::read_string));

    auto& state = ctx.states.get<AppState>();
    auto gate = co_await state.gate.read();
    // The token is copied because the original is moved into the client, and SyncAccess needs it
    // after the restore.
    std::string auth_token_copy = auth_token;
    auto client = user_data::UserDataSync::create(ctx.runtime, api_base_url, std::move(auth_token));
    if (!client) co_return sync_failed(client.error());
    // No browser of the account may use the profile while it is replaced.
    auto claim = co_await state.registry.claim_profile_for_restore(account_id);
    if (!claim) co_return sync_failed(claim.error());
    auto restored =
        co_await client->restore(account_id, profile, granted_revision, ctx.states.get<Config>().restore_steps);
    if (!restored) co_return sync_failed(restored.error());
    // SyncAccess is told only after a successful restore, with the address, the token and the
    // granted revision.
    ctx.states.get<SyncAccess>().restored(account_id, {std::move(api_base_url), std::move(auth_token_copy)},
                                          granted_revision);
    co_return OrderedJson(nullptr);
  });
}

}  // namespace shell::commands
