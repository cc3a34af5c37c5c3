// Round trip of one automation command through the bridge and the native host
// (bridge -> TCP -> host -> pipe -> extension stand-in -> pipe -> host -> TCP
// -> bridge), against what the same bytes cost over a bare loopback TCP echo
// plus a bare pipe echo. Prints the medians, their ratio and what the relay
// adds per round trip, each beside its goal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "automation-bridge/lib/bridge.hpp"
#include "automation-bridge/lib/extension_origin.hpp"
#include "common/async/runtime.hpp"
#include "native-host/frames.hpp"

extern char** environ;

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using automation_bridge::Json;

constexpr int kWarmup = 30;
constexpr int kRounds = 400;
// What the relay may add to a round trip of 64 B or 1 KiB, at the median.
constexpr double kGoalMs = 0.1;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

double median_us(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Times `round` kWarmup + kRounds times; returns the samples in microseconds.
std::vector<double> measure(const std::function<void()>& round) {
  std::vector<double> samples;
  for (int i = 0; i < kWarmup + kRounds; ++i) {
    auto start = Clock::now();
    round();
    if (i >= kWarmup) samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return samples;
}

void read_all(int fd, std::string& buffer, std::size_t size) {
  buffer.resize(size);
  auto got = native_host::read_exact(fd, buffer.data(), size);
  check(got && *got == size, "short read");
}

// The native host as the browser would start it, with pipes for its standard streams.
struct HostProcess {
  pid_t pid = -1;
  int to_host = -1;
  int from_host = -1;

  HostProcess(const std::string& program, const std::string& origin) {
    int in[2], out[2];
    check(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0, "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(origin.c_str()), nullptr};
    check(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0, "spawn host");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_host = in[1];
    from_host = out[0];
  }
  ~HostProcess() {
    ::close(to_host);  // the host ends once its input ends and the bridge closes
    ::close(from_host);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  std::string read_frame() const {
    std::string header, body;
    read_all(from_host, header, 4);
    std::uint32_t length;
    std::memcpy(&length, header.data(), 4);
    read_all(from_host, body, length);
    return body;
  }
};

// One relay round trip per round, timed inside a coroutine on the runtime as
// the desktop program's commands call `execute`: the extension stand-in, a
// thread of its own, answers each "execute" with a result of about the same
// size.
double relay_median(common::Runtime& runtime, automation_bridge::Bridge& bridge, const HostProcess& host,
                    std::size_t size) {
  // Commands and answers are built before the clock starts.
  const std::string payload(size, 'x');
  std::vector<std::string> commands, results;
  std::vector<Json> nodes;
  for (int i = 0; i < kWarmup + kRounds; ++i) {
    commands.push_back(fmt::format("c{}", i));
    results.push_back(Json{{"kind", "result"},
                           {"sessionId", "bench"},
                           {"commandId", commands.back()},
                           {"state", "finished"},
                           {"output", {{"payload", payload}}}}
                          .dump());
    nodes.push_back({{"type", "bench.echo"}, {"config", {{"payload", payload}}}});
  }
  std::thread extension([&] {
    for (const auto& result : results) {
      host.read_frame();  // the "execute"
      check(native_host::write_frame(host.to_host, result).has_value(), "write result");
    }
  });
  auto rounds = [&]() -> asio::awaitable<std::vector<double>> {
    std::vector<double> samples;
    for (int i = 0; i < kWarmup + kRounds; ++i) {
      auto start = Clock::now();
      auto result = co_await bridge.execute("bench", commands[i], std::move(nodes[i]), "");
      check(result.has_value(), "execute failed");
      if (i >= kWarmup) samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    co_return samples;
  };
  auto samples = asio::co_spawn(runtime.io(), rounds(), asio::use_future).get();
  extension.join();
  return median_us(std::move(samples));
}

double tcp_echo_median(std::size_t size) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  check(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0,
        "listen");
  std::thread echo([&] {
    int peer = ::accept(listener, nullptr, nullptr);
    int on = 1;
    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string buffer;
    for (int i = 0; i < kWarmup + kRounds; ++i) {
      read_all(peer, buffer, size);
      check(native_host::write_all(peer, buffer).has_value(), "echo");
    }
    ::close(peer);
  });
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "connect");
  int on = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const std::string message(size, 'x');
  std::string back;
  double median = median_us(measure([&] {
    check(native_host::write_all(client, message).has_value(), "send");
    read_all(client, back, size);
  }));
  echo.join();
  ::close(client);
  ::close(listener);
  return median;
}

double pipe_echo_median(std::size_t size) {
  int there[2], back_pipe[2];
  check(::pipe2(there, O_CLOEXEC) == 0 && ::pipe2(back_pipe, O_CLOEXEC) == 0, "pipe");
  std::thread echo([&] {
    std::string buffer;
    for (int i = 0; i < kWarmup + kRounds; ++i) {
      read_all(there[0], buffer, size);
      check(native_host::write_all(back_pipe[1], buffer).has_value(), "echo");
    }
  });
  const std::string message(size, 'x');
  std::string back;
  double median = median_us(measure([&] {
    check(native_host::write_all(there[1], message).has_value(), "write");
    read_all(back_pipe[0], back, size);
  }));
  echo.join();
  for (int fd : {there[0], there[1], back_pipe[0], back_pipe[1]}) ::close(fd);
  return median;
}

}  // namespace

int main() {
  char folder_template[] = "/tmp/ostrelin-bench-XXXXXX";
  check(::mkdtemp(folder_template) != nullptr, "mkdtemp");
  const std::filesystem::path folder = folder_template;
  ::setenv("TMPDIR", folder.c_str(), 1);  // the host finds the bridge here

  // The runtime as the desktop program has it: one worker per core.
  common::Runtime runtime;
  auto bridge = asio::co_spawn(runtime.io(), automation_bridge::Bridge::start(runtime), asio::use_future).get();
  check(bridge.has_value(), "bridge start");
  auto nonce = asio::co_spawn(runtime.io(), bridge->prepare("bench"), asio::use_future).get();
  int failures = 0;
  {
    HostProcess host(OSTRELIN_NATIVE_HOST, automation_bridge::extension_origin());
    check(native_host::write_frame(host.to_host, Json{{"kind", "hello"}, {"nonce", *nonce}}.dump()).has_value(),
          "hello");
    check(host.read_frame().find("\"paired\"") != std::string::npos, "pairing");

    fmt::print("automation relay round trip vs loopback TCP echo + pipe echo (medians of {} rounds)\n", kRounds);
    fmt::print("{:>8} {:>12} {:>12} {:>12} {:>8} {:>12}  {}\n", "bytes", "relay us", "tcp us", "pipe us", "ratio",
               "added ms", "goal");
    for (std::size_t size : {64u, 1024u, 16u * 1024u, 64u * 1024u}) {
      const double relay = relay_median(runtime, *bridge, host, size);
      const double tcp = tcp_echo_median(size);
      const double pipe = pipe_echo_median(size);
      const double added_ms = (relay - tcp - pipe) / 1000.0;
      // Only small commands carry the goal; larger ones are shown for their trend.
      const bool judged = size <= 1024;
      const bool met = added_ms < kGoalMs;
      fmt::print("{:>8} {:>12.1f} {:>12.1f} {:>12.1f} {:>8.2f} {:>12.3f}  {}\n", size, relay, tcp, pipe,
                 relay / (tcp + pipe), added_ms,
                 judged ? fmt::format("under {} ms: {}", kGoalMs, met ? "met" : "not met") : std::string("-"));
      if (judged && !met) ++failures;
    }
  }
  runtime.stop();
  std::filesystem::remove_all(folder);
  fmt::print("relay goal (adds under {} ms at the median at 64 B and 1 KiB): {}\n", kGoalMs,
             failures == 0 ? "met" : "not met");
  return 0;
}
