/*
 * Starts programs, waits for them and replaces this process's image, keeping any descriptor above
 * the standard streams away from the new program. start closes descriptors from 3 upwards in the
 * spawned child only. replace_image marks every such descriptor close-on-exec before calling
 * execve, so if execve fails they stay open but remain marked. Errors come back as generic error
 * codes.
 */
#include "common/process/process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/process/descriptors.hpp"

extern char** environ;

namespace common::process {

std::expected<pid_t, std::error_code> start(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The child gets the standard streams and nothing else of this process.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  // posix_spawnp searches PATH for a name without a slash and returns an error number instead of
  // setting errno.
  int error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(std::error_code(error, std::generic_category()));
  return pid;
}

std::expected<int, std::error_code> wait(pid_t pid) {
  int status = 0;
  // A wait interrupted by a signal is retried; any other errno is returned.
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
  // The new image starts with the standard streams only: listeners and
  // connections of this one must not outlive it.
  if (auto failed = descriptors::close_all_on_exec()) return failed;
  ::execve(program.c_str(), argv.data(), environ);
  // execve returns only on failure, with errno set.
  return std::error_code(errno, std::generic_category());
}

bool exited_successfully(int wait_status) { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

}  // namespace common::process
