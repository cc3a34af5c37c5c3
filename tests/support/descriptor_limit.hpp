// Lowers the soft limit of open descriptors for one test and restores it.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

namespace test {

// The soft limit of open descriptors for as long as it lives, then the
// limit as it was.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = soft;
    set_ = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  bool set() const { return set_; }

  // A limit that leaves no descriptor to open but the lowest free one.
  static rlim_t one_left() {
    const int lowest = ::dup(0);
    if (lowest < 0) return 0;
    ::close(lowest);
    return static_cast<rlim_t>(lowest) + 1;
  }

 private:
  rlimit saved_{};
  bool set_ = false;
};

}  // namespace test
