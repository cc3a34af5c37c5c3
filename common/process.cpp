/*
 * Starts programs with posix_spawnp and no file actions, waits for them, and replaces this
 * process's image with execve. The child runs with this process's environment, and any descriptor
 * not marked close-on-exec reaches it unchanged.
 */
#include "common/process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace common::process {

std::expected<pid_t, std::error_code> start(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The two extra slots hold the program name and the terminating null pointer.
  argv.reserve(args.size() + 2);
  // The exec interfaces take non-const char pointers but do not write through them, so pointing at
  // the strings' own buffers is enough.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns an error number instead of setting errno.
  int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) return std::unexpected(std::error_code(error, std::generic_category()));
  return pid;
}

std::expected<int, std::error_code> wait(pid_t pid) {
  int status = 0;
  // A wait interrupted by a signal is retried; any other failure is returned with its errno.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  return status;
}

std::error_code replace_image(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execve(program.c_str(), argv.data(), environ);
  return std::error_code(errno, std::generic_category());
}

// A child killed by a signal, or one that exited with a nonzero code, gives false.
bool exited_successfully(int wait_status) { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

}  // namespace common::process
