// One blocking connect of a stream socket.
#pragma once

#include <sys/socket.h>

#include <expected>
#include <system_error>

namespace common::net {

// Connects `fd` to `address` in one attempt. A signal that interrupts the
// wait does not end the attempt: the connection goes on in the system and is
// waited for until it is made or fails (connecting again is not portable; it
// may fail with "Operation already in progress"). Error: the system's.
std::expected<void, std::error_code> connect_once(int fd, const sockaddr* address, socklen_t length);

}  // namespace common::net
