// The diagnostics of the bridge's connections on standard error. A flood of
// connections that never pair (anyone on the machine can open them) must not
// flood the diagnostics, yet no reason for a refusal may go untold.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

namespace automation_bridge {

// Writes "automation bridge connection: " and `text` as one line, in a single
// write so that lines of concurrent connections do not mix.
void report_connection_error(const std::string& text);

// Used only on the bridge's loop (one thread). A reason not told within the
// last `interval` is told at once; repeats of a told reason are counted and
// their sum told once the interval has passed ("N more connections refused:
// <reason>"), and so on while they go on. A reason with no repeats in an
// interval is forgotten, so its next refusal is told at once again. At most
// kMaxReasons reasons are kept at a time: refusals for further reasons (a
// peer can vary a parse error's text) are summed in one line with the last of
// them ("N more connections refused for other reasons, the last: <reason>").
class RefusalReport {
 public:
  static constexpr std::size_t kMaxReasons = 16;

  RefusalReport(boost::asio::any_io_executor loop, std::chrono::milliseconds interval);

  void refused(const std::string& reason);

 private:
  struct Counts {
    Counts(boost::asio::any_io_executor loop) : timer(std::move(loop)) {}
    boost::asio::steady_timer timer;
    bool timing = false;
    std::map<std::string, std::size_t> repeats;  // by told reason, since it was last told or summed
    std::size_t others = 0;                      // refusals for reasons beyond kMaxReasons
    std::string last_other;
  };
  static void sum_after(std::shared_ptr<Counts> counts, std::chrono::milliseconds interval);

  std::shared_ptr<Counts> counts_;
  std::chrono::milliseconds interval_;
};

}  // namespace automation_bridge
