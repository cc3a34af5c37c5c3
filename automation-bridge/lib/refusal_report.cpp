/*
 * Writes connection diagnostics to standard error and throttles refusals into bursts. The first
 * refusal is told at once and opens a burst; later ones only bump a count and replace the last
 * reason. A timer then tells the count once per interval, for as long as refusals keep coming. The
 * burst state is shared with the timer's handler and is used without a lock.
 */
#include "automation-bridge/lib/refusal_report.hpp"

#include <unistd.h>

#include <fmt/format.h>

namespace automation_bridge {

void report_connection_error(const std::string& text) {
  std::string line = "automation bridge connection: " + text + "\n";
  // The write's result is discarded; a short or failed write is not retried.
  [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

RefusalReport::RefusalReport(boost::asio::any_io_executor loop, std::chrono::milliseconds interval)
    : burst_(std::make_shared<Burst>(std::move(loop))), interval_(interval) {}

void RefusalReport::refused(const std::string& reason) {
  if (burst_->open) {
    ++burst_->counted;
    burst_->last = reason;
    return;
  }
  report_connection_error(reason);
  burst_->open = true;
  close_after(burst_, interval_);
}

// The timer holds the burst, so it may outlive the report.
void RefusalReport::close_after(std::shared_ptr<Burst> burst, std::chrono::milliseconds interval) {
  burst->timer.expires_after(interval);
  burst->timer.async_wait([burst, interval](const boost::system::error_code& error) {
    if (error) return;
    // An interval with no refusals ends the burst, so the next refusal is told at once again.
    if (burst->counted == 0) {
      burst->open = false;
      return;
    }
    // For example, three refusals during one interval give "3 more connections refused, the last:
    // <reason>", and then the count restarts for another interval.
    report_connection_error(fmt::format("{} more connections refused, the last: {}", burst->counted, burst->last));
    burst->counted = 0;
    close_after(burst, interval);
  });
}

}  // namespace automation_bridge
