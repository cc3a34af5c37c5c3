// Starting programs directly (never through a shell) and waiting for them.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace common::process {

// Starts `program` with `args` as its arguments after the program name. A
// program name without a slash is looked up in PATH. The standard streams are
// those of this process and no other descriptor reaches the child. Returns
// the child's pid.
std::expected<pid_t, std::error_code> start(const std::string& program, const std::vector<std::string>& args);

// Waits for the child to end and returns its raw wait status.
std::expected<int, std::error_code> wait(pid_t pid);

// Replaces this process's image with `program` (a path) run with `args` after
// the program name, keeping the pid, the environment and the open standard
// streams; every other descriptor is closed by the switch. Returns only on
// failure.
std::error_code replace_image(const std::string& program, const std::vector<std::string>& args);

// True when a wait status says the child exited with status 0.
bool exited_successfully(int wait_status);

}  // namespace common::process
