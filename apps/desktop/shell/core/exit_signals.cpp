/*
 * Turns the first SIGINT, SIGTERM or SIGHUP, or a call of end_in_order, into one orderly end:
 * stop_everything runs on the runtime and then the application exits with 0, while a timer armed
 * at the start ends everything at once when the limit passes. The atomic ending_ flag picks the
 * path each later event takes.
 */
#include "apps/desktop/shell/core/exit_signals.hpp"

#include <signal.h>
#include <string.h>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>

#include "apps/desktop/shell/core/orderly_exit.hpp"
#include "apps/desktop/shell/state/app_state.hpp"

namespace shell {

namespace {

// sigabbrev_np gives the name without its prefix ("INT" for SIGINT), or null for an unknown
// number, which is then shown as digits.
std::string signal_name(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation ? std::string("SIG") + abbreviation : std::to_string(signal);
}

}  // namespace

ExitSignals::ExitSignals(Context context, std::chrono::milliseconds limit)
    : context_(context),
      limit_(limit),
      signals_(context.runtime.io(), SIGINT, SIGTERM, SIGHUP),
      limit_timer_(context.runtime.io()) {
  wait();
}

ExitSignals::~ExitSignals() {
  boost::system::error_code ignored;
  signals_.cancel(ignored);
  limit_timer_.cancel();
}

void ExitSignals::wait() {
  signals_.async_wait([this](const boost::system::error_code& error, int signal) {
    if (error) return;  // cancelled: the program is ending anyway
    received(signal);
    // Re-armed after each signal, so a second one is still received while the orderly end runs.
    wait();
  });
}

void ExitSignals::received(int signal) {
  // A signal while ending is already set exits with 128 plus its number, 130 for SIGINT;
  // end_at_once does not return, so only the first signal reaches begin.
  if (ending_.exchange(true)) end_at_once(128 + signal, "a second signal (" + signal_name(signal) + ")");
  begin("received " + signal_name(signal));
}

void ExitSignals::end_in_order(const std::string& why) {
  if (!ending_.exchange(true)) begin(why);
}

void ExitSignals::begin(const std::string& why) {
  std::fputs(fmt::format("{}: stopping the running browsers, saving their profiles and giving their leases back (a "
                         "signal ends them at once)\n",
                         why)
                 .c_str(),
             stderr);
  limit_timer_.expires_after(limit_);
  limit_timer_.async_wait([this](const boost::system::error_code& error) {
    // A cancelled wait, as the destructor causes, does nothing; a limit of 45000 ms is reported as
    // 45 s.
    if (!error) end_at_once(1, fmt::format("the orderly end took longer than {} s", limit_.count() / 1000));
  });
  boost::asio::co_spawn(context_.runtime.io(), stop_everything(context_),
                        [this](std::exception_ptr) { context_.app.exit(0); });
}

void ExitSignals::end_at_once(int code, const std::string& why) {
  context_.states.get<AppState>().registry.launcher().end_browser_groups();
  std::fputs(fmt::format("exit: {}: the browsers' processes were ended without saving\n", why).c_str(), stderr);
  std::_Exit(code);
}

}  // namespace shell
