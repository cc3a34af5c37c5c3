/*
 * Makes one blocking connect on a stream socket. An interrupted connect becomes a wait for the
 * attempt still going on in the system, and any failure is returned as a generic-category error
 * code.
 */
#include "common/io/connect.hpp"

#include <poll.h>

#include <cerrno>

namespace common::net {

namespace {

std::error_code system_error(int code) { return std::error_code(code, std::generic_category()); }

}  // namespace

std::expected<void, std::error_code> connect_once(int fd, const sockaddr* address, socklen_t length) {
  if (::connect(fd, address, length) == 0) return {};
  if (errno != EINTR) return std::unexpected(system_error(errno));
  // Interrupted: the attempt goes on; the socket turns writable once it ends.
  pollfd wait{fd, POLLOUT, 0};
  // The wait has no timeout (-1), so it lasts as long as the attempt does; a poll cut short by
  // another signal is simply started again.
  while (::poll(&wait, 1, -1) < 0) {
    if (errno != EINTR) return std::unexpected(system_error(errno));
  }
  int outcome = 0;
  socklen_t size = sizeof outcome;
  // SO_ERROR holds the finished attempt's outcome: 0 when connected, otherwise the errno value it
  // failed with.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &outcome, &size) != 0) return std::unexpected(system_error(errno));
  if (outcome != 0) return std::unexpected(system_error(outcome));
  return {};
}

}  // namespace common::net
