/*
 * Starts child processes with posix_spawnp and tracks each one through a process descriptor.
 * ProcessCommand::spawn prepares the child's descriptors: standard input comes from a prefilled
 * pipe or /dev/null, the other standard streams go to /dev/null, passed descriptors move to 3 and
 * up, and every higher descriptor is closed. It also resets signals and can start a new process
 * group, then opens a pidfd and hands the resulting State to a ChildProcess. The State's mutex
 * serializes polling and killing, and `ended` caches the status so the pid is reaped only once.
 * wait_for alternates between polling and sleeping until the pidfd turns readable or the deadline
 * passes.
 */
#include "common/process/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include <fmt/format.h>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/io/files.hpp"

extern char** environ;

namespace common::process {

namespace asio = boost::asio;

namespace {

// errno is read at the moment of the call, so it must be called straight after the failing system
// call.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Process descriptors through the system calls themselves (the C library's
// declarations lack C linkage in this release).
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
// No siginfo and no flags are passed; the call returns 0, or -1 with errno set.
int pidfd_send_signal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

}  // namespace

std::optional<int> ExitStatus::code() const {
  if (WIFEXITED(raw_)) return WEXITSTATUS(raw_);
  return std::nullopt;
}

std::optional<int> ExitStatus::signal() const {
  if (WIFSIGNALED(raw_)) return WTERMSIG(raw_);
  return std::nullopt;
}

// For example, exit(3) gives "exit status: 3", and a kill by signal 9 gives "signal: 9 (SIGKILL)".
// A number with no known abbreviation omits the name. Any other raw value falls to the last line,
// which prints it in decimal and hex.
std::string ExitStatus::text() const {
  if (auto exit_code = code()) return fmt::format("exit status: {}", *exit_code);
  if (auto sig = signal()) {
    const char* name = ::sigabbrev_np(*sig);
    std::string out = name ? fmt::format("signal: {} (SIG{})", *sig, name) : fmt::format("signal: {}", *sig);
    if (WCOREDUMP(raw_)) out += " (core dumped)";
    return out;
  }
  return fmt::format("unrecognized wait status: {} {:#x}", raw_, raw_);
}

// The data a handle owns. `pidfd` is -1 when none is open, and `ended` holds the status once the
// process has been reaped.
struct ChildProcess::State {
  pid_t pid = 0;
  int pidfd = -1;
  bool kill_on_drop = true;
  bool own_group = false;
  std::mutex mutex;
  std::optional<ExitStatus> ended;

  ~State() {
    if (pidfd >= 0) ::close(pidfd);
  }

  // SIGKILL to a process not yet collected (so its pid, which names its
  // group too, is still its own); needs `mutex`.
  bool kill_locked() {
    // The signal goes through the pidfd, which names this exact process, so it never hits a
    // process that later reused the pid. The group signal follows only after that succeeds.
    if (pidfd_send_signal(pidfd, SIGKILL) != 0) return false;
    if (own_group) ::kill(-pid, SIGKILL);
    return true;
  }

  // Collects the status without blocking; needs `mutex`.
  ChildPoll poll_locked() {
    // Once the process has been reaped, waitpid would fail for this pid. The cached status is what
    // lets later polls report the end again.
    if (ended) return ChildEnded{*ended};
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return ChildCheckFailed{last_error()};
    // WNOHANG makes waitpid return 0 while the child still runs.
    if (got == 0) return ChildRunning{};
    ended = ExitStatus(status);
    return ChildEnded{*ended};
  }
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
// Moving *this into a temporary first ends the old child: the temporary's destructor may kill and
// reap it before this handle takes over `other`'s state. Self-assignment is skipped so a handle
// never kills its own child.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    ChildProcess old(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  // A moved-from handle has no state and does nothing.
  if (!state_ || !state_->kill_on_drop) return;
  std::lock_guard lock(state_->mutex);
  // A child that has already ended, or whose check failed, is left alone.
  if (!std::holds_alternative<ChildRunning>(state_->poll_locked())) return;
  state_->kill_locked();
  int status = 0;
  // The blocking reap after SIGKILL leaves no zombie behind; any error other than EINTR ends the
  // loop.
  while (::waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// pid, poll, kill and the waits all need a handle that has not been moved from.
std::uint32_t ChildProcess::pid() const { return static_cast<std::uint32_t>(state_->pid); }

ChildPoll ChildProcess::poll() {
  std::lock_guard lock(state_->mutex);
  return state_->poll_locked();
}

std::expected<void, std::error_code> ChildProcess::kill() {
  std::lock_guard lock(state_->mutex);
  // If the process has already ended, no signal is sent and success is returned.
  if (state_->ended) return {};
  if (!state_->kill_locked()) return std::unexpected(last_error());
  return {};
}

asio::awaitable<std::expected<std::optional<ExitStatus>, std::error_code>> ChildProcess::wait_for(
    std::chrono::milliseconds limit) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  // The deadline is fixed once, so repeated wake-ups never stretch the limit. A limit of zero
  // gives a single poll.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    ChildPoll polled = poll();
    if (auto* end = std::get_if<ChildEnded>(&polled)) co_return end->status;
    if (auto* failed = std::get_if<ChildCheckFailed>(&polled)) co_return std::unexpected(failed->error);
    // The deadline is checked after the poll, so a process that ends right at the deadline is
    // still reported as ended.
    if (std::chrono::steady_clock::now() >= deadline) co_return std::optional<ExitStatus>();

    // The process descriptor turns readable when the process ends.
    int fd = ::fcntl(state_->pidfd, F_DUPFD_CLOEXEC, 3);
    // The duplicate is owned by the stream_descriptor and closed at the end of each pass, while
    // the State's pidfd stays open.
    if (fd < 0) co_return std::unexpected(last_error());
    asio::posix::stream_descriptor descriptor(executor, fd);
    asio::steady_timer timer(executor, deadline);
    boost::system::error_code wait_error, timer_error;
    // The || operator cancels whichever wait is still pending once the other completes. Errors are
    // redirected so that cancellation does not throw, and the loop polls again to collect the
    // status.
    co_await (descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                                    asio::redirect_error(asio::use_awaitable, wait_error)) ||
              timer.async_wait(asio::redirect_error(asio::use_awaitable, timer_error)));
  }
}

asio::awaitable<std::expected<ExitStatus, std::error_code>> ChildProcess::wait() {
  for (;;) {
    // When the 24-hour wait_for times out, it reports none and the loop simply waits again.
    auto waited = co_await wait_for(std::chrono::hours(24));
    if (!waited) co_return std::unexpected(waited.error());
    if (*waited) co_return **waited;
  }
}

namespace {

// The reading end of a pipe that already holds `bytes` and whose writing end
// is closed, so the reader sees them and then the end.
std::expected<int, std::error_code> filled_pipe(const std::string& bytes) {
  // The whole input is written before the child exists, with no reader draining the pipe, so the
  // size is bounded. A larger input fails with invalid_argument.
  if (bytes.size() > ProcessCommand::kMaxInputBytes)
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  int ends[2];
  // Both ends are close-on-exec; the read end reaches the child only through the dup2 onto
  // descriptor 0.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(last_error());
  if (auto written = files::write_all(ends[1], bytes); !written) {
    ::close(ends[0]);
    ::close(ends[1]);
    return std::unexpected(written.error());
  }
  ::close(ends[1]);
  return ends[0];
}

// Copies of the descriptors to pass, all numbered above the child's last
// passed descriptor, so that no copy lands on a number another one is moved
// to in the child.
std::expected<std::vector<files::Descriptor>, std::error_code> passing_copies(const std::vector<int>& passed) {
  std::vector<files::Descriptor> copies;
  // With passed descriptors {4, 3}, for example, moving 4 straight onto 3 would destroy 3 before
  // it could be moved onto 4. The copies sit at 5 or above, so neither dup2 can overwrite one that
  // is still waiting to move.
  const int above = 3 + static_cast<int>(passed.size());
  for (int fd : passed) {
    files::Descriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, above));
    if (!copy) return std::unexpected(last_error());
    copies.push_back(std::move(copy));
  }
  return copies;
}

// The parent's environment entries ("NAME=value") with `settings` in place
// of those of the same names.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& settings) {
  // The transparent comparator allows lookup by string_view. insert_or_assign makes the last
  // setting of a name win: A=1 then A=2 gives A=2.
  std::map<std::string, std::string, std::less<>> values;
  for (const auto& [name, value] : settings) values.insert_or_assign(name, value);
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    // An entry without '=' is treated as a name made of the whole entry.
    if (!values.contains(text.substr(0, text.find('=')))) entries.emplace_back(text);
  }
  // The settings come after the parent entries that are kept, ordered by name.
  for (const auto& [name, value] : values) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace

std::expected<ChildProcess, std::error_code> ProcessCommand::spawn() const {
  auto copies = passing_copies(passed_);
  if (!copies) return std::unexpected(copies.error());
  int input_fd = -1;
  if (input_) {
    auto pipe = filled_pipe(*input_);
    if (!pipe) return std::unexpected(pipe.error());
    input_fd = *pipe;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  // Standard input duplicates the pipe when input was given; otherwise it opens /dev/null
  // read-only, and stdout and stderr open it write-only.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fd == 0 && input_fd >= 0) {
      ::posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
    } else {
      ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  // Copy i lands on 3+i without close-on-exec, since dup2 does not carry that flag over. The
  // closefrom that follows closes the copies too, because they sit at or above 3 plus the count.
  for (std::size_t i = 0; i < copies->size(); ++i)
    ::posix_spawn_file_actions_adddup2(&actions, (*copies)[i].get(), 3 + static_cast<int>(i));
  // Nothing else of this process reaches the child, whatever its flags.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3 + static_cast<int>(copies->size()));
  // The child starts with no blocked signals and default dispositions.
  sigset_t empty, all;
  // A full set passed to setsigdefault resets every handled signal to its default action in the
  // child.
  sigemptyset(&empty);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &empty);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // A process group of 0 makes the child's group id equal its pid, which is what the -pid kill in
  // kill_locked relies on.
  if (own_process_group_) {
    ::posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  ::posix_spawnattr_setflags(&attributes, flags);

  std::vector<char*> argv;
  // The program and the arguments are copied into local strings so that argv can hold non-const
  // pointers into buffers that live until the spawn call.
  std::string program = program_.string();
  argv.push_back(program.data());
  std::vector<std::string> args = args_;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> entries;
  std::vector<char*> envp;
  // With no settings, the parent's environ is passed directly.
  if (!environment_.empty()) {
    entries = child_environment(environment_);
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  pid_t pid = 0;
  int result = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(),
                              environment_.empty() ? environ : envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  // The parent closes its read end whether or not the spawn succeeded; on success the child holds
  // its own copy at descriptor 0.
  if (input_fd >= 0) ::close(input_fd);
  if (result != 0) return std::unexpected(std::error_code(result, std::generic_category()));

  auto state = std::make_unique<ChildProcess::State>();
  state->pid = pid;
  state->kill_on_drop = kill_on_drop_;
  state->own_group = own_process_group_;
  // If no pidfd can be opened, the child is killed and reaped so that no untracked process is left
  // behind, and the open's error is returned.
  state->pidfd = pidfd_open(pid);
  if (state->pidfd < 0) {
    // The error is saved first because kill and waitpid may overwrite errno.
    auto error = last_error();
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::unexpected(error);
  }
  return ChildProcess(std::move(state));
}

}  // namespace common::process
