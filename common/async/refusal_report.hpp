// The diagnostics of a loopback listener's refused connections on standard
// error. A flood of connections it will not serve (anyone on the machine can
// open them) must not flood the diagnostics, yet no reason for a refusal may
// go untold.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

namespace common::net {

// Writes `prefix` and `text` as one line on standard error, in a single write
// so that lines of concurrent connections do not mix.
void report_line(std::string_view prefix, std::string_view text);

// Used only on `executor`, which runs one thing at a time (a loop of one
// thread, or a strand). A reason not told within the last `interval` is told
// at once; repeats of a told reason are counted and their sum told once the
// interval has passed ("N more connections refused: <reason>"), and so on
// while they go on. A reason with no repeats in an interval is forgotten, so
// its next refusal is told at once again. At most kMaxReasons reasons are
// kept at a time: refusals for further reasons (a peer can vary a parse
// error's text) are summed in one line with the last of them ("N more
// connections refused for other reasons, the last: <reason>"). Every line
// begins with `prefix`.
class RefusalReport {
 public:
  static constexpr std::size_t kMaxReasons = 16;

  RefusalReport(boost::asio::any_io_executor executor, std::string prefix, std::chrono::milliseconds interval);

  void refused(const std::string& reason);

 private:
  struct Counts {
    Counts(boost::asio::any_io_executor executor, std::string prefix)
        : timer(std::move(executor)), prefix(std::move(prefix)) {}
    boost::asio::steady_timer timer;
    std::string prefix;
    bool timing = false;
    std::map<std::string, std::size_t> repeats;  // by told reason, since it was last told or summed
    std::size_t others = 0;                      // refusals for reasons beyond kMaxReasons
    std::string last_other;
  };
  static void sum_after(std::shared_ptr<Counts> counts, std::chrono::milliseconds interval);

  std::shared_ptr<Counts> counts_;
  std::chrono::milliseconds interval_;
};

}  // namespace common::net
