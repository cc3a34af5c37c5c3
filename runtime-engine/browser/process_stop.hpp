// Stopping a browser process: the signals, the grace period and the reaping
// every stop of an account browser, a disposable session or a cookie session
// goes through.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>

#include "runtime-engine/browser/launcher.hpp"
#include "runtime-engine/error/error.hpp"

namespace runtime_engine {

template <class T>
using Task = boost::asio::awaitable<T>;

// Sends SIGTERM to `pid`, waits up to `grace` for the end, then kills it.
Task<RuntimeResult<void>> stop_browser(ChildProcess& child, std::uint32_t pid, std::chrono::milliseconds grace);
// Stops an account browser so that it first writes what it holds in memory
// (its cookie store is written only every half minute otherwise): SIGINT,
// Chromium's own orderly quit, and up to `orderly` (at most `grace`) for it to
// end; then `stop_browser` with what is left of `grace`. So a browser that
// ends on neither signal is still killed `grace` after the stop began.
Task<RuntimeResult<void>> stop_account_browser(ChildProcess& child, std::uint32_t pid,
                                               std::chrono::milliseconds orderly, std::chrono::milliseconds grace);
// Kills the process, waits for it and waits once more; whether all succeeded.
Task<bool> kill_and_reap(ChildProcess& child);
// Ends what is left of the process group `group` (a browser's helpers, which
// may outlive it and go on writing into its profile): SIGKILL to the group,
// then up to `limit` for every member to have ended, looking again on the
// current executor's timer (zombies count as ended). Whether none runs any
// more.
Task<bool> end_process_group(std::uint32_t group, std::chrono::milliseconds limit);
// Sleeps on the current executor.
Task<void> sleep_for(std::chrono::milliseconds length);

}  // namespace runtime_engine
