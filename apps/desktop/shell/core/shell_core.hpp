// The shell as start-up builds it, without a window: the registered state
// objects and the dispatcher. The desktop program and the harness both drive
// this object.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "apps/desktop/shell/core/exit_signals.hpp"
#include "apps/desktop/shell/lib/dispatcher.hpp"
#include "apps/desktop/shell/state/config.hpp"

namespace shell {

class ShellCore {
 public:
  // Registers the state objects (`config` among them) and builds the command
  // table. The desktop program passes `Config::program()`.
  static std::expected<std::unique_ptr<ShellCore>, std::string> start(common::Runtime& runtime,
                                                                      window_layer::AppHandle& app, Config config);

  Dispatcher& dispatcher() { return dispatcher_; }
  window_layer::StateRegistry& states() { return states_; }

  // Stops what the shell started before the process ends.
  void shutdown();

  // Ends the program in order without the front end, as a signal does:
  // account browsers stopped and saved, leases given back, then the exit.
  void end_in_order(const std::string& why) { signals_->end_in_order(why); }

 private:
  ShellCore(common::Runtime& runtime, window_layer::AppHandle& app);

  window_layer::StateRegistry states_;
  Dispatcher dispatcher_;
  // SIGINT, SIGTERM and SIGHUP end the program in order from start-up on.
  std::unique_ptr<ExitSignals> signals_;
};

}  // namespace shell
