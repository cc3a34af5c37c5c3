// Child processes of the desktop program: started without a shell, with all
// three standard streams on the null device, and watched through a process
// descriptor (pidfd) so that a signal never reaches a recycled process id.
//
// To poll is the non-blocking check (ended with its status, running, or the
// check failed); to kill is SIGKILL; to wait is to await the end and collect
// the status. Once a handle has seen the end, polls and waits report it again
// at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace common::process {

// A wait status as the operating system reports it.
class ExitStatus {
 public:
  explicit ExitStatus(int raw) : raw_(raw) {}
  // The exit code of a normal exit, else none.
  std::optional<int> code() const;
  // The signal that ended the process, else none.
  std::optional<int> signal() const;
  // "exit status: N", or "signal: N (NAME)" with " (core dumped)" appended
  // when a core was written.
  std::string text() const;
  int raw() const { return raw_; }

 private:
  int raw_;
};

struct ChildEnded {
  ExitStatus status;
};
struct ChildRunning {};
struct ChildCheckFailed {
  std::error_code error;
};
using ChildPoll = std::variant<ChildEnded, ChildRunning, ChildCheckFailed>;

class ChildProcess {
 public:
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  // Kills and reaps the process if it still runs and the handle was made
  // with kill-on-drop.
  ~ChildProcess();

  std::uint32_t pid() const;
  ChildPoll poll();
  // SIGKILL, to its whole process group when it was started in one of its
  // own; a process already collected counts as killed.
  std::expected<void, std::error_code> kill();
  // Awaits the end of the process.
  boost::asio::awaitable<std::expected<ExitStatus, std::error_code>> wait();
  // Awaits the end for at most `limit`; none when the process still runs.
  boost::asio::awaitable<std::expected<std::optional<ExitStatus>, std::error_code>> wait_for(
      std::chrono::milliseconds limit);

 private:
  friend class ProcessCommand;
  struct State;
  explicit ChildProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A program to start: no shell, the program's own argument vector, null
// standard streams (or given input), no other descriptor of the parent than
// those passed on purpose, the parent's environment, working folder and
// (unless asked otherwise) process group.
class ProcessCommand {
 public:
  explicit ProcessCommand(std::filesystem::path program) : program_(std::move(program)) {}
  ProcessCommand& arg(std::string value) {
    args_.push_back(std::move(value));
    return *this;
  }
  // Standard input reads `bytes` and then ends, instead of the null device:
  // how a secret reaches a child without showing in its argument vector. At
  // most kMaxInputBytes, put in the pipe before the child starts.
  ProcessCommand& input(std::string bytes) {
    input_ = std::move(bytes);
    return *this;
  }
  static constexpr std::size_t kMaxInputBytes = 4096;

  // The child gets `fd` as its next descriptor from 3 upwards (the first call
  // gives it 3, the second 4, ...), not close-on-exec there. The caller keeps
  // `fd` open until `spawn` returns; the parent's own descriptor is unchanged.
  ProcessCommand& pass_descriptor(int fd) {
    passed_.push_back(fd);
    return *this;
  }

  // Whether releasing the handle of a running child kills it (default true).
  ProcessCommand& kill_on_drop(bool value) {
    kill_on_drop_ = value;
    return *this;
  }

  // Whether the child leads a process group of its own (default false): a
  // kill then reaches the helper processes it started too, so none of them
  // outlives it to write into files its owner is about to remove.
  ProcessCommand& own_process_group(bool value) {
    own_process_group_ = value;
    return *this;
  }

  // The child's environment is the parent's with `name` set to `value`
  // (the last setting of a name counts); the parent's own is unchanged.
  ProcessCommand& env(std::string name, std::string value) {
    environment_.emplace_back(std::move(name), std::move(value));
    return *this;
  }

  const std::filesystem::path& program() const { return program_; }
  const std::vector<std::string>& args() const { return args_; }
  // The variables set by `env`, in the order set.
  const std::vector<std::pair<std::string, std::string>>& environment() const { return environment_; }
  bool kills_on_drop() const { return kill_on_drop_; }

  // Starts the program (a name without "/" is looked up in PATH).
  std::expected<ChildProcess, std::error_code> spawn() const;

 private:
  std::filesystem::path program_;
  std::vector<std::string> args_;
  std::optional<std::string> input_;
  std::vector<int> passed_;
  std::vector<std::pair<std::string, std::string>> environment_;
  bool kill_on_drop_ = true;
  bool own_process_group_ = false;
};

}  // namespace common::process
