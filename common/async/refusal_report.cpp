/*
 * Tells each refusal reason on standard error the first time it is seen, then counts its repeats
 * in a `Counts` shared with a timer. Every interval the timer writes one sum line per repeated
 * reason and one for the overflow reasons, drops reasons with no repeats, and rearms itself while
 * any reason is still kept.
 */
#include "common/async/refusal_report.hpp"

#include <unistd.h>

#include <fmt/format.h>

namespace common::net {

void report_line(std::string_view prefix, std::string_view text) {
  std::string line = fmt::format("{}{}\n", prefix, text);
  // The result of write is discarded, so a failed or short write loses the line.
  [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

RefusalReport::RefusalReport(boost::asio::any_io_executor executor, std::string prefix,
                             std::chrono::milliseconds interval)
    : counts_(std::make_shared<Counts>(std::move(executor), std::move(prefix))), interval_(interval) {}

void RefusalReport::refused(const std::string& reason) {
  if (auto known = counts_->repeats.find(reason); known != counts_->repeats.end()) {
    ++known->second;
  } else if (counts_->repeats.size() < kMaxReasons) {
    report_line(counts_->prefix, reason);
    counts_->repeats.emplace(reason, 0);
  } else {
    ++counts_->others;
    counts_->last_other = reason;
  }
  // `timing` keeps a single timer chain running, so a burst of refusals arms the timer once.
  if (!counts_->timing) {
    counts_->timing = true;
    sum_after(counts_, interval_);
  }
}

// The timer holds the counts, so they may outlive the report.
void RefusalReport::sum_after(std::shared_ptr<Counts> counts, std::chrono::milliseconds interval) {
  counts->timer.expires_after(interval);
  counts->timer.async_wait([counts, interval](const boost::system::error_code& error) {
    if (error) return;
    for (auto it = counts->repeats.begin(); it != counts->repeats.end();) {
      if (it->second == 0) {
        it = counts->repeats.erase(it);
        continue;
      }
      report_line(counts->prefix, fmt::format("{} more connections refused: {}", it->second, it->first));
      it->second = 0;
      ++it;
    }
    if (counts->others > 0) {
      report_line(counts->prefix, fmt::format("{} more connections refused for other reasons, the last: {}",
                                              counts->others, counts->last_other));
      counts->others = 0;
    }
    counts->timing = !counts->repeats.empty();
    if (counts->timing) sum_after(counts, interval);
  });
}

}  // namespace common::net
