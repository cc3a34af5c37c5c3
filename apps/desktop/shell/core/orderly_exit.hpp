// The program's own orderly end, for when it must end without the front
// end's leave guard (a signal): every running account browser is stopped as
// the front end's stop flow would stop it, and the disposable sessions end.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell {

// The text every account browser's profile is committed with (the front end's own).
inline constexpr std::string_view kCommitBrowserVersion = "system-adapter";

// Approves the exit (browser starts are refused from here on), waits for the
// running commands (the operation gate for writing), then, for every running
// account browser at once: stops it under its lease, exports its cookies and
// commits its profile as the revision after the one its restore was granted
// (persistent profiles), and gives its lease back with the service access its
// restore or media session was handed. Then the disposable sessions are
// stopped. Each failure is one line on standard error and leaves the rest
// going; an account whose profile is not committed keeps its lease. Does not
// exit: the caller does.
boost::asio::awaitable<void> stop_everything(Context ctx);

}  // namespace shell
