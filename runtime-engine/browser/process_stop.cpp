/*
 * Stops browser processes with signals and waits on the coroutine's executor. stop_account_browser
 * sends SIGINT and waits part of the grace period, then hands what is left to stop_browser.
 * stop_browser sends SIGTERM and waits, polls the child, and finally kills it and collects it.
 * Failures of the child's wait, poll or kill become a stop_failed error. end_process_group signals
 * a whole group and polls the process table until no non-zombie member remains, using sleep_for
 * for the pauses.
 */
#include <signal.h>

#include <algorithm>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/io/files.hpp"
#include "runtime-engine/browser/process_stop.hpp"
#include "runtime-engine/browser/process_table.hpp"

namespace runtime_engine {

namespace {

RuntimeError stop_error(const std::error_code& error) {
  return RuntimeError::stop_failed(common::files::error_text(error));
}

// Whether a process of the group runs (zombies count as ended).
bool group_runs(pid_t group) {
  // Reads every process's stat on each call, so each poll scans the whole table.
  for (long pid : process_ids()) {
    auto stat = process_stat(pid);
    if (stat && stat->group == group && stat->state != 'Z') return true;
  }
  return false;
}

}  // namespace

// The timer is bound to the awaiting coroutine's executor, so this must be awaited from within an
// asio coroutine.
Task<void> sleep_for(std::chrono::milliseconds length) {
  auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor, length);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

Task<bool> end_process_group(std::uint32_t group, std::chrono::milliseconds limit) {
  const auto id = static_cast<pid_t>(group);
  // Refused before the kill, because kill(-0) would signal this program's own process group.
  if (id <= 0) co_return true;
  if (::kill(-id, SIGKILL) != 0) co_return true;  // no member left
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (group_runs(id)) {
    if (std::chrono::steady_clock::now() >= deadline) co_return false;
    // Polls every 10 ms. The group is checked before the deadline, so a group that has just ended
    // still yields true.
    co_await sleep_for(std::chrono::milliseconds(10));
  }
  co_return true;
}

// The first wait that fails gives false and skips the second wait.
Task<bool> kill_and_reap(ChildProcess& child) {
  if (!child.kill()) co_return false;
  auto first = co_await child.wait();
  if (!first) co_return false;
  auto second = co_await child.wait();
  co_return second.has_value();
}

Task<RuntimeResult<void>> stop_browser(ChildProcess& child, std::uint32_t pid, std::chrono::milliseconds grace) {
  // If SIGTERM cannot be sent, the grace wait is skipped and the child is polled at once.
  if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0) {
    auto waited = co_await child.wait_for(grace);
    if (!waited) co_return std::unexpected(stop_error(waited.error()));
    if (*waited) co_return RuntimeResult<void>{};
  }
  ChildPoll polled = child.poll();
  if (auto* failed = std::get_if<ChildCheckFailed>(&polled)) co_return std::unexpected(stop_error(failed->error));
  // A child that ended without being collected is waited on here, so the stop still succeeds.
  if (std::holds_alternative<ChildEnded>(polled)) {
    auto collected = co_await child.wait();
    if (!collected) co_return std::unexpected(stop_error(collected.error()));
    co_return RuntimeResult<void>{};
  }
  if (auto killed = child.kill(); !killed) co_return std::unexpected(stop_error(killed.error()));
  // Two waits after the kill, as in kill_and_reap; any failing wait becomes a stop error.
  for (int round = 0; round < 2; ++round) {
    auto collected = co_await child.wait();
    if (!collected) co_return std::unexpected(stop_error(collected.error()));
  }
  co_return RuntimeResult<void>{};
}

Task<RuntimeResult<void>> stop_account_browser(ChildProcess& child, std::uint32_t pid,
                                               std::chrono::milliseconds orderly, std::chrono::milliseconds grace) {
  // Chromium quits on SIGINT as when its last window closes, writing its
  // stores; on SIGTERM it ends at once and drops what is not yet written.
  orderly = std::min(orderly, grace);
  if (::kill(static_cast<pid_t>(pid), SIGINT) == 0) {
    auto waited = co_await child.wait_for(orderly);
    if (!waited) co_return std::unexpected(stop_error(waited.error()));
    if (*waited) co_return RuntimeResult<void>{};
  } else {
    // No orderly time was spent, so stop_browser receives the whole grace.
    orderly = std::chrono::milliseconds(0);
  }
  co_return co_await stop_browser(child, pid, grace - orderly);
}

}  // namespace runtime_engine
