// SIGINT, SIGTERM and SIGHUP (Ctrl+C, `kill`, the end of the user's session)
// end the program in order: the running account browsers are stopped, their
// profiles saved and their leases given back, the disposable sessions ended,
// then the application exits with status 0. A second signal, or an orderly end
// still unfinished after the limit, ends every browser's process group and the
// program at once. The signals are received through the runtime (Asio's
// signal set: the handler itself only writes to a pipe).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell {

class ExitSignals {
 public:
  // The time an orderly end may take before the program ends at once.
  static constexpr std::chrono::seconds kOrderlyLimit{45};

  // Installs the handling of the three signals for the life of the object.
  ExitSignals(Context context, std::chrono::milliseconds limit = kOrderlyLimit);
  ~ExitSignals();
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

  // The same orderly end for another cause than a signal (`why` names it on
  // standard error), such as a close of the window that no page hears;
  // nothing when the end is under way.
  void end_in_order(const std::string& why);

 private:
  void wait();
  void received(int signal);
  void begin(const std::string& why);
  // Ends the browsers' process groups and the process with `code`.
  [[noreturn]] void end_at_once(int code, const std::string& why);

  Context context_;
  std::chrono::milliseconds limit_;
  boost::asio::signal_set signals_;
  boost::asio::steady_timer limit_timer_;
  std::atomic<bool> ending_{false};
};

}  // namespace shell
