// ostrelin-harness: runs the shell's real setup without a window and reads one
// invocation per line on standard input: {"cmd": NAME, "args": JSON} (or
// {"cmd": NAME, "bytes": TEXT} for a raw-bytes payload). It prints one line per
// outcome, {"ok": RESULT} or {"err": REJECTION}, and {"event": NAME,
// "payload": JSON} for each event the shell emits. One invocation runs at a
// time; at the end of input it stops what it started and exits 0. SIGINT,
// SIGTERM and SIGHUP run the program's orderly end, as in the desktop program.
//
// When a command asks the application to exit, the harness prints
// {"exit": CODE} instead of that command's outcome, stops what it started and
// ends with CODE; the restart code makes it run its own executable again in
// the same process, which goes on reading the same input.
//
// The configuration comes from test_config.hpp (outside hosts and deployment
// values that tests point at their stand-ins).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/desktop/shell/core/shell_core.hpp"
#include "apps/desktop/shell/state/app_state.hpp"
#include "common/async/runtime.hpp"
#include "common/io/paths.hpp"
#include "common/json/json_write.hpp"
#include "common/process/process.hpp"
#include "tests/harness/runtime_timings.hpp"
#include "tests/harness/test_config.hpp"
#include "window-layer/headless/headless_app.hpp"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

class Output {
 public:
  void line(const ordered_json& value) {
    std::lock_guard lock(mutex_);
    std::cout << common::json::write_compact(value) << '\n' << std::flush;
  }

 private:
  std::mutex mutex_;
};

ordered_json tagged(const char* tag, ordered_json value) {
  ordered_json out = ordered_json::object();
  out[tag] = std::move(value);
  return out;
}

// Turns one input line into an invocation, or says what is wrong with it.
std::expected<shell::Invocation, std::string> parse_line(const std::string& text) {
  json line = json::parse(text, nullptr, false);
  if (line.is_discarded() || !line.is_object())
    return std::unexpected(std::string("harness: line is not a JSON object"));
  auto cmd = line.find("cmd");
  if (cmd == line.end() || !cmd->is_string()) return std::unexpected(std::string("harness: \"cmd\" must be a string"));
  shell::Invocation invocation;
  invocation.name = cmd->get<std::string>();
  if (auto bytes = line.find("bytes"); bytes != line.end()) {
    invocation.payload = shell::RawBytes{bytes->is_string() ? bytes->get<std::string>() : bytes->dump()};
  } else if (auto args = line.find("args"); args != line.end()) {
    invocation.payload = *args;
  }
  return invocation;
}

// The outcome of the running invocation, or the application's exit request,
// whichever comes first. An exit request also wakes the reading of input.
class Waiter {
 public:
  Waiter() {
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  }
  ~Waiter() {
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
  }
  void outcome(shell::Outcome value) {
    std::lock_guard lock(mutex_);
    outcome_ = std::move(value);
    ready_.notify_all();
  }
  void exit(int code) {
    std::lock_guard lock(mutex_);
    exit_ = code;
    ready_.notify_all();
    if (wake_[1] >= 0) (void)::write(wake_[1], "x", 1);
  }
  std::optional<int> exit_requested() {
    std::lock_guard lock(mutex_);
    return exit_;
  }
  int wake_fd() const { return wake_[0]; }
  // Waits; answers the exit code when the application asked to exit.
  std::optional<int> wait(std::optional<shell::Outcome>& out) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return outcome_ || exit_; });
    if (exit_) return exit_;
    out = std::move(outcome_);
    outcome_.reset();
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<shell::Outcome> outcome_;
  std::optional<int> exit_;
  int wake_[2] = {-1, -1};
};

// Lines of standard input, read so that an exit request (a signal's orderly
// end) can end the wait for the next one.
class InputLines {
 public:
  explicit InputLines(int wake_fd) : wake_fd_(wake_fd) {}
  // The next line; none at the end of input or when woken.
  std::optional<std::string> next() {
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (ended_) {
        if (buffer_.empty()) return std::nullopt;
        return std::exchange(buffer_, std::string());
      }
      pollfd watched[2] = {{0, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      if (::poll(watched, wake_fd_ >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (watched[1].revents) return std::nullopt;
      char chunk[4096];
      const ssize_t got = ::read(0, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0)
        ended_ = true;
      else
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  int wake_fd_;
  std::string buffer_;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path executable = common::paths::running_program().value_or(std::filesystem::path());
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  Output output;
  common::Runtime runtime;
  window_layer::HeadlessApp app(std::filesystem::current_path(), [&](std::string_view event, const json& payload) {
    ordered_json line = ordered_json::object();
    line["event"] = event;
    line["payload"] = payload;
    output.line(line);
  });

  auto waiter = std::make_shared<Waiter>();
  app.set_exit_handler([waiter](int code) { waiter->exit(code); });

  auto core = shell::ShellCore::start(runtime, app, harness::test_config());
  if (!core) {
    std::cerr << "harness: start-up failed: " << core.error() << '\n';
    return 1;
  }
  auto& registry = (*core)->states().get<shell::AppState>().registry;
  registry.set_timings(harness::test_timings(registry.timings()));

  std::optional<int> exit_code;
  InputLines input(waiter->wake_fd());
  while (!exit_code) {
    auto next = input.next();
    if (!next) {
      // Woken by an exit the application asked for between invocations.
      exit_code = waiter->exit_requested();
      if (exit_code) output.line(tagged("exit", *exit_code));
      break;
    }
    const std::string& text = *next;
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto invocation = parse_line(text);
    if (!invocation) {
      output.line(tagged("err", invocation.error()));
      continue;
    }
    std::string name = invocation->name;
    auto dispatched = (*core)->dispatcher().dispatch(
        std::move(*invocation), [waiter](shell::Outcome outcome) { waiter->outcome(std::move(outcome)); });
    if (dispatched == shell::Dispatcher::Dispatch::unknown) {
      output.line(tagged("err", shell::Dispatcher::unknown_command_text(name)));
      continue;
    }
    std::optional<shell::Outcome> outcome;
    exit_code = waiter->wait(outcome);
    if (exit_code) {
      output.line(tagged("exit", *exit_code));
      break;
    }
    output.line(*outcome ? tagged("ok", std::move(**outcome)) : tagged("err", std::move(*outcome).error()));
  }

  (*core)->shutdown();
  runtime.stop();
  if (exit_code == window_layer::kRestartExitCode) {
    auto error = common::process::replace_image(executable.string(), arguments);
    std::cerr << "harness: restart failed: " << error.message() << '\n';
    return 1;
  }
  return exit_code.value_or(0);
}
