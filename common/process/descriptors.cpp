/*
 * Adjusts this process's descriptors: marks one or all of them close-on-exec and raises the
 * open-file soft limit. Each function returns an errno-based code, empty on success.
 */
#include "common/process/descriptors.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace common::descriptors {

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }
}  // namespace

std::error_code close_on_exec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0) return last_error();
  // The second fcntl is skipped when the flag is already set.
  if ((flags & FD_CLOEXEC) == 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) return last_error();
  return {};
}

std::error_code close_all_on_exec() {
  // CLOSE_RANGE_CLOEXEC marks descriptors instead of closing them, so they stay usable until exec.
  if (::close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC) != 0) return last_error();
  return {};
}

std::error_code raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return last_error();
  // When the soft limit already equals the hard limit, nothing is changed.
  if (limit.rlim_cur == limit.rlim_max) return {};
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return last_error();
  return {};
}

}  // namespace common::descriptors
