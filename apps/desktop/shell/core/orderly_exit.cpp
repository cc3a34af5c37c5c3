/*
 * Stops every running account browser in parallel, then the disposable sessions, under the write
 * side of the operation gate. Each account goes through stop, service access lookup, a commit for
 * persistent profiles and the lease release; the first failing step writes one line to standard
 * error and ends that account's work only. An account whose profile was due a commit and did not
 * get one keeps its lease.
 */
#include "apps/desktop/shell/core/orderly_exit.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>

#include "apps/desktop/shell/commands/user_data.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "apps/desktop/shell/state/exit_state.hpp"
#include "apps/desktop/shell/state/sync_access.hpp"
#include "runtime-engine/user-data/client.hpp"

namespace shell {

namespace {

using boost::asio::awaitable;

void say(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

// One account browser: stopped, its profile committed, its lease given back.
awaitable<void> stop_account(Context ctx, runtime_engine::RunningAccount account) {
  // Each early return below skips the later steps for this account only; the other accounts'
  // coroutines go on.
  auto& registry = ctx.states.get<AppState>().registry;
  const std::string& id = account.account_id;
  auto stopped = co_await registry.stop_checked(id, account.lease);
  if (!stopped) {
    say(fmt::format("exit: the browser of account {} did not stop: {}", id, stopped.error().display()));
    co_return;
  }
  const auto& sync = ctx.states.get<SyncAccess>();
  // Access is looked up by account and lease session; both the commit and the release need it.
  auto access = sync.access_for(id, account.lease.session_id);
  if (!access) {
    say(
        fmt::format("exit: account {} stopped; its profile stays unsaved and its lease held: this run was given no "
                    "service access for it",
                    id));
    co_return;
  }
  // Only persistent profiles are committed; other modes go straight to the lease release.
  if (account.request->user_data_mode == browser_protocol::UserDataMode::persistent) {
    auto granted = sync.granted_revision(id);
    if (!granted) {
      say(
          fmt::format("exit: account {} stopped; its profile stays unsaved and its lease held: its profile was not "
                      "restored in this run",
                      id));
      co_return;
    }
    commands::CommitRequest commit{id,
                                   account.request->user_data_path,
                                   std::string(kCommitBrowserVersion),
                                   *granted,
                                   account.lease,
                                   access->api_base_url,
                                   access->auth_token};
    auto committed = co_await commands::commit_profile(ctx, std::move(commit));
    // The commit must answer exactly the next revision: granted 7 must come back as 8, and any
    // other number counts as unsaved.
    if (!committed || *committed != *granted + 1) {
      // value_or only matters when a revision came back; an error replaces the text with its own
      // message.
      std::string reason = "revision " + std::to_string(committed.value_or(0)) + " answered";
      if (!committed) reason = committed.error();
      say(fmt::format("exit: the profile of account {} was not saved ({}); its lease stays held", id, reason));
      co_return;
    }
  }
  auto client = runtime_engine::user_data::UserDataSync::create(ctx.runtime, access->api_base_url, access->auth_token);
  if (!client) {
    say(fmt::format("exit: the lease of account {} was not given back: {}", id, client.error()));
    co_return;
  }
  auto released = co_await client->release_lease(id, account.lease);
  if (!released) say(fmt::format("exit: the lease of account {} was not given back: {}", id, released.error()));
}

}  // namespace

awaitable<void> stop_everything(Context ctx) {
  // Set before waiting for the gate, so the refusal of browser starts holds while running commands
  // finish.
  ctx.states.get<ExitState>().approved.exchange(true);
  auto& state = ctx.states.get<AppState>();
  // The guard lives until the function returns, so no command runs while browsers stop or the
  // disposable sessions end.
  auto gate = co_await state.gate.write();

  auto accounts = co_await state.registry.running_accounts();
  if (!accounts.empty()) {
    auto executor = co_await boost::asio::this_coro::executor;
    using Stop = decltype(boost::asio::co_spawn(executor, stop_account(ctx, accounts.front()), boost::asio::deferred));
    std::vector<Stop> stops;
    for (auto& account : accounts) {
      stops.push_back(boost::asio::co_spawn(executor, stop_account(ctx, std::move(account)), boost::asio::deferred));
    }
    // The group's results are discarded; failures are reported inside stop_account.
    auto group = boost::asio::experimental::make_parallel_group(std::move(stops));
    (void)co_await group.async_wait(boost::asio::experimental::wait_for_all(), boost::asio::use_awaitable);
  }
  // Reached after all account stops finish, or at once when none run.
  co_await state.registry.stop_all_ephemeral();
}

}  // namespace shell
