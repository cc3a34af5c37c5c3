// Descriptors of this process: none reaches a program it starts unless passed
// on purpose, and the process may hold as many as the system lets it.
#pragma once

#include <system_error>

namespace common::descriptors {

// Marks `fd` close-on-exec, for descriptors made by libraries that cannot be
// asked for it when they create them (Asio's sockets, libcurl's).
std::error_code close_on_exec(int fd);

// Marks every descriptor from 3 upwards close-on-exec, just before this
// process replaces its own image.
std::error_code close_all_on_exec();

// Raises the soft limit of open descriptors to the hard limit, so that many
// connections at once do not starve the program's own file and socket work.
std::error_code raise_open_file_limit();

}  // namespace common::descriptors
