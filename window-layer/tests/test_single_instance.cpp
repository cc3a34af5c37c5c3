#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/support/test_folder.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <variant>

#include "common/json/json_limits.hpp"
#include "window-layer/page_origin.hpp"
#include "window-layer/single_instance.hpp"

namespace window_layer {
namespace {

// A listener on `socket` that keeps every launch handed to it.
class Launches {
 public:
  explicit Launches(const std::filesystem::path& socket)
      : listener_(SingleInstanceListener::start(socket, [this](LaunchRequest request) {
          std::lock_guard lock(mutex_);
          seen_.push_back(std::move(request));
          arrived_.notify_all();
        })) {}

  bool listening() const { return listener_.has_value(); }
  std::string failure() const { return listener_ ? "" : listener_.error(); }

  // The launches so far, once `done` holds for them (waiting up to 10 s).
  std::vector<LaunchRequest> wait(const std::function<bool(const std::vector<LaunchRequest>&)>& done) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return done(seen_); });
    return seen_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<LaunchRequest> seen_;
  std::expected<std::unique_ptr<SingleInstanceListener>, std::string> listener_;
};

TEST(SingleInstance, LaterLaunchHandsOverItsArguments) {
  test::TempFolder folder;
  auto socket = folder.path() / "app.sock";
  EXPECT_FALSE(forward_to_running_instance(socket, {{"a"}, "/"}));  // nobody listens yet

  Launches launches(socket);
  ASSERT_TRUE(launches.listening()) << launches.failure();

  EXPECT_TRUE(forward_to_running_instance(socket, {{"ostrelin://invite?token=x", "--flag"}, "/work"}));
  const auto seen = launches.wait([](const auto& seen) { return !seen.empty(); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].arguments, (std::vector<std::string>{"ostrelin://invite?token=x", "--flag"}));
  EXPECT_EQ(seen[0].working_directory, "/work");
}

// A socket bound to `socket`, listening when asked: with `listen`, an
// instance that hangs (the system queues connections, nobody answers).
int bound_socket(const std::filesystem::path& socket, bool listen) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  if (listen) {
    EXPECT_EQ(::listen(fd, 16), 0);
  }
  return fd;
}

// A client connected to `socket`; sending nothing, it is what a hung or
// hostile process may hold.
int connected_client(const std::filesystem::path& socket) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket.c_str());
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

TEST(SingleInstance, StaleSocketFromAnEndedRunIsReplaced) {
  test::TempFolder folder;
  auto socket = folder.path() / "app.sock";
  ::close(bound_socket(socket, false));  // a socket file whose owner is gone
  EXPECT_FALSE(forward_to_running_instance(socket, {{}, "/"}));
  auto listener = SingleInstanceListener::start(socket, [](LaunchRequest) {});
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_TRUE(forward_to_running_instance(socket, {{}, "/"}));
  listener->reset();
  EXPECT_FALSE(std::filesystem::exists(socket));
}

// Sends `text` to the socket as another process could, and gives back what
// the listener answers before it closes the connection.
std::string send_raw(const std::filesystem::path& socket, const std::string& text) {
  int fd = connected_client(socket);
  timeval limit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[64];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

std::string nested_arguments(std::size_t depth) {  // the message object holds `depth - 1` arrays
  return R"({"workingDirectory":"/","arguments":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// Whatever a local process sends, the listener stays up and takes the next
// launch; nesting past the program's limit is refused like malformed text.
TEST(SingleInstance, HostileRequestsLeaveTheListenerServing) {
  test::TempFolder folder;
  auto socket = folder.path() / "app.sock";
  Launches launches(socket);
  ASSERT_TRUE(launches.listening()) << launches.failure();

  struct Case {
    std::string name;
    std::string text;
    bool taken;
    std::vector<std::string> arguments;
    std::string folder;
  };
  const std::vector<Case> cases{
      {"at the nesting limit", nested_arguments(common::json::kMaxJsonDepth), true, {}, "/"},
      {"one past the limit", nested_arguments(common::json::kMaxJsonDepth + 1), false, {}, ""},
      {"200,000 deep", nested_arguments(200'000), false, {}, ""},
      {"not JSON", "{\"arguments\":", false, {}, ""},
      {"not an object", "[\"a\"]", false, {}, ""},
      {"members of other types", R"({"arguments":"a","workingDirectory":5})", true, {}, ""},
      {"arguments not all text", R"({"arguments":["a",1,null,"b"],"workingDirectory":"/w"})", true, {"a", "b"}, "/w"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send_raw(socket, c.text), c.taken ? "ok" : "");
    // An ordinary launch after it is still handed over, after the case's own.
    EXPECT_TRUE(forward_to_running_instance(socket, {{"after"}, "/after"}));
    const auto seen = launches.wait(
        [](const auto& seen) { return !seen.empty() && seen.back().arguments == std::vector<std::string>{"after"}; });
    ASSERT_EQ(seen.size(), c.taken ? 2u : 1u);
    if (c.taken) {
      EXPECT_EQ(seen[0].arguments, c.arguments);
      EXPECT_EQ(seen[0].working_directory, c.folder);
    }
    launches.clear();
  }
}

TEST(SingleInstance, SilentConnectionsHoldBackNoLaunch) {
  test::TempFolder folder;
  auto socket = folder.path() / "app.sock";
  Launches launches(socket);
  ASSERT_TRUE(launches.listening()) << launches.failure();
  std::vector<int> silent;
  for (int i = 0; i < 10; ++i) silent.push_back(connected_client(socket));
  EXPECT_TRUE(forward_to_running_instance(socket, {{"ostrelin://open"}, "/"}, std::chrono::seconds(2)));
  EXPECT_EQ(launches.wait([](const auto& seen) { return !seen.empty(); }).size(), 1u);
  for (int fd : silent) ::close(fd);
}

TEST(SingleInstance, ASocketThatStillAcceptsIsNeverReplaced) {
  test::TempFolder folder;
  auto socket = folder.path() / "app.sock";
  const int running = bound_socket(socket, true);
  auto second = SingleInstanceListener::start(socket, [](LaunchRequest) {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "another instance listens on " + socket.string());
  ::close(connected_client(socket));  // still the running one's
  ::close(running);
}

// The first launch holds the lock; a later one hands over, waits for an
// instance that is still starting, and ends when the running one does not
// take its request.
TEST(SingleInstance, LaterLaunchHandsOverOrEndsButNeverBecomesASecondInstance) {
  test::TempFolder folder;
  auto socket = folder.path() / "app.sock";
  auto first = claim_instance(socket, {{}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(std::holds_alternative<InstanceLock>(*first));

  // Still starting: the later launch waits for the listener.
  auto later = std::async(std::launch::async, [&] { return claim_instance(socket, {{"ostrelin://open"}, "/w"}); });
  Launches launches(socket);
  ASSERT_TRUE(launches.listening()) << launches.failure();
  auto handed = later.get();
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*handed));
  EXPECT_EQ(launches.wait([](const auto& seen) { return !seen.empty(); }).at(0).arguments,
            std::vector<std::string>{"ostrelin://open"});

  // A running instance that hangs: the later launch gives up, and the
  // instance's socket stays as it was.
  auto hung_socket = folder.path() / "hung.sock";
  auto hung = claim_instance(hung_socket, {{}, "/"});
  ASSERT_TRUE(hung && std::holds_alternative<InstanceLock>(*hung));
  const int hung_listener = bound_socket(hung_socket, true);
  auto given_up = claim_instance(hung_socket, {{"ostrelin://open"}, "/"}, std::chrono::milliseconds(300));
  ASSERT_FALSE(given_up);
  EXPECT_EQ(given_up.error(),
            "the running instance did not take this launch within 0.3 s; no second instance starts on its data");
  ::close(connected_client(hung_socket));
  ::close(hung_listener);

  // Once the first instance has ended, the next launch is the instance.
  first->emplace<HandedOver>();
  auto next = claim_instance(socket, {{}, "/"});
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(std::holds_alternative<InstanceLock>(*next));
}

// After `su` without `-`, $XDG_RUNTIME_DIR names the other user's folder,
// where he may listen and hold the lock: a launch hands him nothing and
// becomes the instance in a private folder of its own user.
TEST(SingleInstance, AnotherUsersRuntimeFolderGetsNoLaunch) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  test::TempFolder folder;
  const auto shared = folder.path() / "shared";
  const auto foreign = folder.path() / "foreign";
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  std::filesystem::create_directory(foreign);
  ::chmod(foreign.c_str(), 0700);
  ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
  test::ScopedEnv tmpdir("TMPDIR", shared.string());
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", foreign.string());

  const auto theirs = foreign / "com.ostrelin.desktop.sock";
  Launches their_launches(theirs);
  ASSERT_TRUE(their_launches.listening()) << their_launches.failure();
  auto their_lock = InstanceLock::try_take(theirs);
  ASSERT_TRUE(their_lock && *their_lock);

  auto socket = single_instance_socket("com.ostrelin.desktop");
  ASSERT_TRUE(socket) << socket.error();
  EXPECT_EQ(socket->path,
            shared / ("com.ostrelin.desktop-" + std::to_string(::geteuid())) / "com.ostrelin.desktop.sock");
  EXPECT_EQ(socket->passed_over, "$XDG_RUNTIME_DIR " + foreign.string() + " belongs to uid 4242");
  auto role = claim_instance(socket->path, {{"ostrelin://invite?code=secret"}, "/"});
  ASSERT_TRUE(role) << role.error();
  EXPECT_TRUE(std::holds_alternative<InstanceLock>(*role));
  EXPECT_TRUE(their_launches.wait([](const auto&) { return true; }).empty());
}

TEST(PageOrigin, SchemeHostAndPort) {
  EXPECT_EQ(page_origin("ostrelin-app://localhost/index.html#/accounts"), "ostrelin-app://localhost");
  EXPECT_EQ(page_origin("HTTPS://User:pw@Example.COM:8443/x?y"), "https://example.com:8443");
  EXPECT_EQ(page_origin("about:srcdoc"), "null");
  EXPECT_EQ(page_origin("data:text/html,<p>"), "null");
  EXPECT_EQ(page_origin(""), "null");
}

}  // namespace
}  // namespace window_layer
