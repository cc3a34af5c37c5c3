/*
 * Exercises child processes on a real system: exit statuses and their text, waiting with and
 * without a time limit, killing, what dropping a handle does, which descriptors a child inherits,
 * given standard input, failing spawns and killing a process group. Coroutine waits go through
 * run, which spawns them on a Runtime and blocks the test thread on a promise until they finish.
 * The descriptor and liveness checks read /proc.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "common/async/runtime.hpp"
#include "common/process/child_process.hpp"
#include "common/process/process.hpp"
#include "tests/support/test_folder.hpp"
#include "tests/support/wait_until.hpp"

namespace {

namespace asio = boost::asio;
using common::process::ChildEnded;
using common::process::ChildProcess;
using common::process::ChildRunning;
using common::process::ExitStatus;
using common::process::ProcessCommand;

// Runs a coroutine on a fresh runtime and returns its result.
template <class T>
T run(common::Runtime& runtime, std::function<asio::awaitable<T>()> body) {
  // Blocking on the future keeps done and body alive while the spawned coroutine still uses them
  // by reference.
  std::promise<T> done;
  runtime.spawn([&]() -> asio::awaitable<void> { done.set_value(co_await body()); });
  return done.get_future().get();
}

ChildProcess spawn_shell(const char* script) {
  // Running the script through /bin/sh -c lets tests use $$, exec, kill and background jobs.
  auto child = ProcessCommand("/bin/sh").arg("-c").arg(script).spawn();
  EXPECT_TRUE(child) << child.error().message();
  return std::move(*child);
}

// Signal 0 sends nothing and only checks that the pid exists. A zombie still counts, so a false
// result after a handle is dropped means the child was also reaped.
bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(ExitStatus, Texts) {
  struct Case {
    int raw;
    const char* text;
  };
  // Raw values follow the wait status encoding: an exit code in bits 8 to 15, a signal number in
  // the low seven bits, and 0x80 for a core dump. For example, 255 << 8 is 65280 and reads as exit
  // status 255.
  const Case cases[] = {
      {0, "exit status: 0"},
      {1 << 8, "exit status: 1"},
      {255 << 8, "exit status: 255"},
      {SIGKILL, "signal: 9 (SIGKILL)"},
      {SIGTERM, "signal: 15 (SIGTERM)"},
      {SIGSEGV | 0x80, "signal: 11 (SIGSEGV) (core dumped)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExitStatus(c.raw).text(), c.text) << c.raw;
}

TEST(ChildProcess, ExitAndSignalAreReportedByWaitAndThenByPoll) {
  common::Runtime runtime(2, 1);
  struct Case {
    const char* script;
    const char* text;
  };
  // kill -9 $$ makes the shell kill itself, so the second case ends by a signal rather than by an
  // exit code.
  const Case cases[] = {{"exit 3", "exit status: 3"}, {"kill -9 $$", "signal: 9 (SIGKILL)"}};
  for (const auto& c : cases) {
    ChildProcess child = spawn_shell(c.script);
    auto status = run<std::expected<ExitStatus, std::error_code>>(runtime, [&] { return child.wait(); });
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), c.text);
    // The end is final: later polls report it again.
    auto polled = child.poll();
    ASSERT_TRUE(std::holds_alternative<ChildEnded>(polled));
    EXPECT_EQ(std::get<ChildEnded>(polled).status.text(), c.text);
  }
}

TEST(ChildProcess, RunningChildIsKilledAndWaitForHonoursItsLimit) {
  common::Runtime runtime(2, 1);
  // exec replaces the shell with sleep, so the handle's pid is the sleeping process itself.
  ChildProcess child = spawn_shell("exec sleep 30");
  EXPECT_TRUE(std::holds_alternative<ChildRunning>(child.poll()));
  // A 50 ms limit against a 30 s sleep must succeed with an empty optional: empty means the limit
  // passed, while an error would mean that waiting itself failed.
  auto early = run<std::expected<std::optional<ExitStatus>, std::error_code>>(
      runtime, [&] { return child.wait_for(std::chrono::milliseconds(50)); });
  ASSERT_TRUE(early);
  EXPECT_FALSE(*early);

  ASSERT_TRUE(child.kill());
  auto status = run<std::expected<std::optional<ExitStatus>, std::error_code>>(
      runtime, [&] { return child.wait_for(std::chrono::seconds(10)); });
  ASSERT_TRUE(status && *status);
  EXPECT_EQ((*status)->text(), "signal: 9 (SIGKILL)");
  // Killing a collected child is no error.
  EXPECT_TRUE(child.kill());
}

TEST(ChildProcess, DroppingTheHandleKillsAndReapsARunningChild) {
  pid_t pid;
  {
    ChildProcess child = spawn_shell("exec sleep 30");
    pid = static_cast<pid_t>(child.pid());
    ASSERT_TRUE(process_exists(pid));
  }
  // The handle's destructor has run. The pid must now be gone entirely, because a killed but
  // unreaped child would still answer kill(pid, 0).
  EXPECT_FALSE(process_exists(pid));
}

TEST(ChildProcess, StandardStreamsAreTheNullDevice) {
  common::Runtime runtime(2, 1);
  // Inside $(...) the subshell's stdout is a pipe, so fds 1 and 2 are read from the shell itself
  // through $$. Fd 0 is inherited unchanged, so /proc/self works for it. The && chain exits 0 only
  // if all three point to /dev/null.
  ChildProcess child = spawn_shell(
      "[ \"$(readlink /proc/self/fd/0)\" = /dev/null ] && "
      "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && "
      "[ \"$(readlink /proc/$$/fd/2)\" = /dev/null ]");
  auto status = run<std::expected<ExitStatus, std::error_code>>(runtime, [&] { return child.wait(); });
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "exit status: 0");
}

// The descriptor numbers a process holds once it has settled: while the
// program starts, its loader briefly holds the libraries it opens, so the
// set is read again until it is only the standard streams or 5 s passed.
std::set<int> descriptors_of(pid_t pid, const std::set<int>& settled = {0, 1, 2}) {
  std::set<int> out;
  test_support::wait_until([&] {
    out.clear();
    // Each entry under /proc/<pid>/fd is named by a descriptor number, and the set is rebuilt from
    // scratch on every try.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
      out.insert(std::stoi(entry.path().filename().string()));
    }
    // The result of wait_until is ignored. After the time limit the last set read is returned, so
    // the caller's comparison fails with the actual descriptors.
    return out == settled;
  });
  return out;
}

// Whatever the parent holds, even without close-on-exec, a child gets its
// three standard streams and nothing else; given input arrives on the first.
TEST(ChildProcess, ChildrenHoldOnlyTheirStandardStreams) {
  common::Runtime runtime(2, 1);
  test::TempFolder temp;
  const int leaked = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY);  // deliberately inheritable
  // The descriptor must lie above the standard streams, so that its presence in a child would show
  // up as an extra number.
  ASSERT_GE(leaked, 3);

  // There are three spawn routes: a plain command, one with given input (so stdin becomes a pipe),
  // and the lower-level start. Start returns a bare pid that the test must kill and reap itself.
  auto plain = ProcessCommand("/bin/sleep").arg("30").spawn();
  auto with_input = ProcessCommand("/bin/sleep").arg("30").input("secret").spawn();
  auto started = common::process::start("/bin/sleep", {"30"});
  ASSERT_TRUE(plain && with_input && started);
  EXPECT_EQ(descriptors_of(plain->pid()), (std::set<int>{0, 1, 2}));
  EXPECT_EQ(descriptors_of(with_input->pid()), (std::set<int>{0, 1, 2}));
  EXPECT_EQ(descriptors_of(*started), (std::set<int>{0, 1, 2}));
  std::error_code ignored;
  // With input, fd 0 must be a pipe rather than /dev/null. The error-code overload yields an empty
  // path if the link cannot be read, which fails the check.
  EXPECT_TRUE(std::filesystem::read_symlink("/proc/" + std::to_string(with_input->pid()) + "/fd/0", ignored)
                  .string()
                  .starts_with("pipe:"));
  ::kill(*started, SIGKILL);
  EXPECT_TRUE(common::process::wait(*started));
  ::close(leaked);
}

// Descriptors passed on purpose arrive as 3, 4, ... in the order given (here
// the second pipe first), and nothing else comes with them.
TEST(ChildProcess, PassedDescriptorsArriveFromThreeUpwards) {
  int first[2], second[2];
  // Both pipes are close-on-exec, so they can reach the child only through pass_descriptor, which
  // must hand them over and renumber them.
  ASSERT_EQ(::pipe2(first, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(second, O_CLOEXEC), 0);
  auto child = ProcessCommand("/bin/sleep").arg("30").pass_descriptor(second[1]).pass_descriptor(first[0]).spawn();
  ASSERT_TRUE(child);
  // The settled set is widened to 0 through 4 here, because 3 and 4 are expected.
  EXPECT_EQ(descriptors_of(child->pid(), {0, 1, 2, 3, 4}), (std::set<int>{0, 1, 2, 3, 4}));
  auto link = [](const std::string& path) { return std::filesystem::read_symlink(path).string(); };
  const std::string fd = "/proc/" + std::to_string(child->pid()) + "/fd/";
  // Comparing link targets shows that fd 3 is the very pipe end second[1], not merely some
  // descriptor with that number.
  EXPECT_EQ(link(fd + "3"), link("/proc/self/fd/" + std::to_string(second[1])));
  EXPECT_EQ(link(fd + "4"), link("/proc/self/fd/" + std::to_string(first[0])));
  // Passing must not clear close-on-exec on the parent's copy; otherwise later, unrelated children
  // would inherit it.
  EXPECT_EQ(::fcntl(second[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "the parent's own descriptor is unchanged";
  for (int end : {first[0], first[1], second[0], second[1]}) ::close(end);
}

TEST(ChildProcess, GivenInputIsReadAndThenEnds) {
  common::Runtime runtime(2, 1);
  // cat reads until end of input, so the script succeeds only if the given bytes arrive and the
  // pipe is then closed. Otherwise cat would block and wait would not return.
  auto child = ProcessCommand("/bin/sh").arg("-c").arg("[ \"$(cat)\" = 'line one' ]").input("line one").spawn();
  ASSERT_TRUE(child);
  auto status = run<std::expected<ExitStatus, std::error_code>>(runtime, [&] { return child->wait(); });
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "exit status: 0");
  // Input one byte over kMaxInputBytes must make spawn fail.
  EXPECT_FALSE(ProcessCommand("/bin/true").input(std::string(ProcessCommand::kMaxInputBytes + 1, 'x')).spawn());
}

TEST(ChildProcess, MissingProgramFailsToSpawn) {
  auto child = ProcessCommand("/nonexistent/browser").spawn();
  ASSERT_FALSE(child);
  // The failed exec has to reach the parent as ENOENT in spawn's result, not as a child that exits
  // with some code.
  EXPECT_EQ(child.error(), std::errc::no_such_file_or_directory);
}

TEST(ChildProcess, KillingAGroupLeaderEndsTheProcessesItStarted) {
  test::TempFolder temp;
  const std::string pid_file = (temp.path() / "helper.pid").string();
  // The shell starts a background sleep and writes its pid to a temporary name, then renames it,
  // so the reader never sees a half-written number. It then execs into a second sleep, which
  // remains the group leader.
  auto child = ProcessCommand("/bin/sh")
                   .arg("-c")
                   .arg("sleep 30 & echo $! > '" + pid_file + ".tmp' && mv '" + pid_file + ".tmp' '" + pid_file +
                        "'; exec sleep 31")
                   .own_process_group(true)
                   .spawn();
  ASSERT_TRUE(child);
  // A helper is gone once /proc no longer shows it alive (an orphan may stay
  // a zombie until the system reaps it).
  auto alive = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state letter follows the last ')' and one space, so rfind is used in case the command
    // name contains ')'. A missing or empty stat file counts as not alive.
    auto state = text.rfind(')');
    return state != std::string::npos && state + 2 < text.size() && text[state + 2] != 'Z';
  };
  pid_t helper = 0;
  test_support::wait_until(
      [&] {
        std::ifstream in(pid_file);
        // The read fails until the renamed file exists and holds a number.
        return static_cast<bool>(in >> helper);
      },
      std::chrono::seconds(10));
  ASSERT_GT(helper, 0);
  ASSERT_TRUE(alive(helper));

  common::Runtime runtime(2, 1);
  // The test expects kill on a child with its own group to reach the whole group, so the
  // background sleep must end as well as the leader.
  ASSERT_TRUE(child->kill());
  auto status = run<std::expected<ExitStatus, std::error_code>>(runtime, [&] { return child->wait(); });
  ASSERT_TRUE(status);
  // The orphaned helper may linger as a zombie, which alive treats as ended.
  const bool ended = test_support::wait_until([&] { return !alive(helper); }, std::chrono::seconds(10));
  EXPECT_TRUE(ended) << "the helper " << helper << " outlived its group leader";
}

}  // namespace
