// The diagnostics of the bridge's connections on standard error. A flood of
// connections that never pair (anyone on the machine can open them) must not
// flood the diagnostics: refusals are told one line a burst.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

namespace automation_bridge {

// Writes "automation bridge connection: " and `text` as one line, in a single
// write so that lines of concurrent connections do not mix.
void report_connection_error(const std::string& text);

// Used only on the bridge's loop (one thread). The first refusal after a
// quiet `interval` is told at once; the refusals within `interval` after it
// are counted and told in one line once it has passed ("N more connections
// refused, the last: <reason>"), and so on while they go on.
class RefusalReport {
 public:
  RefusalReport(boost::asio::any_io_executor loop, std::chrono::milliseconds interval);

  void refused(const std::string& reason);

 private:
  struct Burst {
    Burst(boost::asio::any_io_executor loop) : timer(std::move(loop)) {}
    boost::asio::steady_timer timer;
    bool open = false;
    std::size_t counted = 0;
    std::string last;
  };
  static void close_after(std::shared_ptr<Burst> burst, std::chrono::milliseconds interval);

  std::shared_ptr<Burst> burst_;
  std::chrono::milliseconds interval_;
};

}  // namespace automation_bridge
