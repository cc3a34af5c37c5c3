#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/support/test_folder.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <variant>

#include "common/json/json_limits.hpp"
#include "window-layer/page_origin.hpp"
#include "window-layer/single_instance.hpp"

namespace window_layer {
namespace {

// The socket `name` in `folder`, a private folder of the test's.
InstanceSocket socket_in(const std::filesystem::path& folder, const std::string& name = "app.sock") {
  auto socket = instance_socket_at(folder / name);
  EXPECT_TRUE(socket) << socket.error();
  return socket ? std::move(*socket) : InstanceSocket{};
}

// A listener on `socket` that keeps every launch handed to it.
class Launches {
 public:
  explicit Launches(InstanceSocket socket)
      : listener_(SingleInstanceListener::start(std::move(socket), [this](LaunchRequest request) {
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
  auto socket = socket_in(folder.path());
  EXPECT_FALSE(forward_to_running_instance(socket, {{"a"}, "/"}));  // nobody listens yet

  Launches launches(socket_in(folder.path()));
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
  auto socket = socket_in(folder.path());
  ::close(bound_socket(socket.path(), false));  // a socket file whose owner is gone
  EXPECT_FALSE(forward_to_running_instance(socket, {{}, "/"}));
  auto listener = SingleInstanceListener::start(socket_in(folder.path()), [](LaunchRequest) {});
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_TRUE(forward_to_running_instance(socket, {{}, "/"}));
  listener->reset();
  EXPECT_FALSE(std::filesystem::exists(socket.path()));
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
  auto socket = socket_in(folder.path());
  Launches launches(socket_in(folder.path()));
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
    EXPECT_EQ(send_raw(socket.path(), c.text), c.taken ? "ok" : "");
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
  auto socket = socket_in(folder.path());
  Launches launches(socket_in(folder.path()));
  ASSERT_TRUE(launches.listening()) << launches.failure();
  std::vector<int> silent;
  for (int i = 0; i < 10; ++i) silent.push_back(connected_client(socket.path()));
  EXPECT_TRUE(forward_to_running_instance(socket, {{"ostrelin://open"}, "/"}, std::chrono::seconds(2)));
  EXPECT_EQ(launches.wait([](const auto& seen) { return !seen.empty(); }).size(), 1u);
  for (int fd : silent) ::close(fd);
}

TEST(SingleInstance, ASocketThatStillAcceptsIsNeverReplaced) {
  test::TempFolder folder;
  const auto socket = folder.path() / "app.sock";
  const int running = bound_socket(socket, true);
  auto second = SingleInstanceListener::start(socket_in(folder.path()), [](LaunchRequest) {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "another instance listens on " + socket.string());
  ::close(connected_client(socket));  // still the running one's
  ::close(running);
}

// The first launch holds the lock of its data folder; a later one hands over
// at the socket the first published, waits for an instance that is still
// starting, and ends when the running one does not take its request.
TEST(SingleInstance, LaterLaunchHandsOverOrEndsButNeverBecomesASecondInstance) {
  test::TempFolder folder;
  const auto data = folder.path() / "data";
  auto first = claim_instance(data, {{}, "/"});
  ASSERT_TRUE(first) << first.error().reason;
  ASSERT_TRUE(std::holds_alternative<InstanceLock>(*first));

  // Still starting: the later launch waits for the listener.
  auto later = std::async(std::launch::async, [&] { return claim_instance(data, {{"ostrelin://open"}, "/w"}); });
  Launches launches(socket_in(folder.path()));
  ASSERT_TRUE(launches.listening()) << launches.failure();
  ASSERT_TRUE(std::get<InstanceLock>(*first).publish(folder.path() / "app.sock"));
  auto handed = later.get();
  ASSERT_TRUE(handed) << handed.error().reason;
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*handed));
  EXPECT_EQ(launches.wait([](const auto& seen) { return !seen.empty(); }).at(0).arguments,
            std::vector<std::string>{"ostrelin://open"});

  // A running instance that hangs: the later launch gives up, and the
  // instance's socket stays as it was.
  const auto hung_data = folder.path() / "hung-data";
  const auto hung_socket = folder.path() / "hung.sock";
  auto hung = claim_instance(hung_data, {{}, "/"});
  ASSERT_TRUE(hung && std::holds_alternative<InstanceLock>(*hung));
  const int hung_listener = bound_socket(hung_socket, true);
  ASSERT_TRUE(std::get<InstanceLock>(*hung).publish(hung_socket));
  auto given_up = claim_instance(hung_data, {{"ostrelin://open"}, "/"}, std::chrono::milliseconds(300));
  ASSERT_FALSE(given_up);
  EXPECT_EQ(given_up.error().kind, NotClaimed::not_taken);
  EXPECT_EQ(given_up.error().reason,
            "the running instance did not take this launch within 0.3 s; no second instance starts on its data");
  ::close(connected_client(hung_socket));
  ::close(hung_listener);

  // Once the first instance has ended, the next launch is the instance, and
  // the socket the first published is not taken for its own.
  first->emplace<HandedOver>();
  auto next = claim_instance(data, {{}, "/"});
  ASSERT_TRUE(next) << next.error().reason;
  EXPECT_TRUE(std::holds_alternative<InstanceLock>(*next));
  EXPECT_FALSE(published_socket(data).has_value());
}

// The lock lies in the data folder, so a later launch never runs beside the
// running instance, whichever socket folder each finds; it hands its request
// only to a socket in a folder no other user can have put one into, and ends
// at once, saying why, when the running instance cannot be reached; a lock
// that cannot be taken ends it.
TEST(SingleInstance, TheDataFolderIsGuardedWhereverTheSocketLies) {
  test::TempFolder folder;
  const auto data = folder.path() / "data";
  auto running = claim_instance(data, {{}, "/"});
  ASSERT_TRUE(running && std::holds_alternative<InstanceLock>(*running));
  auto& lock = std::get<InstanceLock>(*running);

  const auto open = folder.path() / "open";  // anyone may rename what it holds
  std::filesystem::create_directories(open / "run");
  ::chmod(open.c_str(), 0777);
  ::chmod((open / "run").c_str(), 0700);
  const auto shared = folder.path() / "shared";  // anyone may enter
  std::filesystem::create_directories(shared);
  ::chmod(shared.c_str(), 0755);
  struct Case {
    const char* name;
    std::filesystem::path socket;
    std::string fault;
  };
  const Case cases[] = {
      {"a folder below one anyone may rename in", open / "run" / "app.sock",
       (open / "run").string() + " lies in " + open.string() +
           ", which lets other users rename what it holds (mode 0777)"},
      {"a folder others may enter", shared / "app.sock", shared.string() + " is open to other users (mode 0755)"},
  };
  const std::string ends = "; no second instance starts on its data";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto at = instance_socket_at(c.socket);
    ASSERT_FALSE(at);
    EXPECT_EQ(at.error(), c.fault);
    common::files::Descriptor handle(::open(c.socket.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    Launches theirs(InstanceSocket{{c.socket.parent_path(), {}, std::move(handle)}, c.socket.filename().string()});
    ASSERT_TRUE(theirs.listening()) << theirs.failure();
    ASSERT_TRUE(lock.publish(c.socket));
    auto later = claim_instance(data, {{"ostrelin://invite?code=secret"}, "/"});
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().kind, NotClaimed::unreachable);
    EXPECT_EQ(later.error().reason, "the running instance listens on " + c.socket.string() +
                                        ", in a folder this launch does not use: " + c.fault + ends);
    EXPECT_TRUE(theirs.wait([](const auto&) { return true; }).empty());
  }

  // A running instance that found no folder for its socket says so, and a
  // later launch says it at once; one that has said nothing yet may still be
  // starting, and is waited for.
  ASSERT_TRUE(lock.publish_no_socket("no private folder for this user: /x is not a folder"));
  auto no_socket = claim_instance(data, {{"ostrelin://open"}, "/"});
  ASSERT_FALSE(no_socket);
  EXPECT_EQ(no_socket.error().kind, NotClaimed::unreachable);
  EXPECT_EQ(no_socket.error().reason,
            "the running instance listens on no socket: no private folder for this user: /x is not a folder" + ends);
  const auto quiet_data = folder.path() / "quiet-data";
  auto quiet = claim_instance(quiet_data, {{}, "/"});
  ASSERT_TRUE(quiet && std::holds_alternative<InstanceLock>(*quiet));
  auto starting = claim_instance(quiet_data, {{"ostrelin://open"}, "/"}, std::chrono::milliseconds(300));
  ASSERT_FALSE(starting);
  EXPECT_EQ(starting.error().kind, NotClaimed::not_taken);
  EXPECT_EQ(starting.error().reason, "the running instance has not published its socket within 0.3 s" + ends);

  // Wherever the running instance listens, a later launch reaches it there.
  const auto elsewhere = folder.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  Launches launches(socket_in(elsewhere));
  ASSERT_TRUE(lock.publish(elsewhere / "app.sock"));
  auto later = claim_instance(data, {{"ostrelin://open"}, "/"});
  ASSERT_TRUE(later) << later.error().reason;
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*later));
  EXPECT_EQ(launches.wait([](const auto& seen) { return !seen.empty(); }).size(), 1u);

  // A data folder where no lock can be made.
  const auto blocked = folder.path() / "file" / "data";
  std::ofstream(folder.path() / "file") << "x";
  auto none = claim_instance(blocked, {{}, "/"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, NotClaimed::no_lock);
  EXPECT_TRUE(none.error().reason.starts_with("cannot make " + blocked.string() + ": ")) << none.error().reason;
}

// What `try_take` says about `data_folder` in a process of uid 4242's.
std::string try_take_as_another_user(const std::filesystem::path& data_folder) {
  int said[2];
  if (::pipe(said) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(said[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(4242, 4242, 4242) != 0 || ::setresuid(4242, 4242, 4242) != 0)
      ::_exit(1);
    auto taken = InstanceLock::try_take(data_folder);
    const std::string text = taken ? "<taken>" : taken.error();
    (void)common::files::write_all(said[1], text);
    ::_exit(0);
  }
  ::close(said[1]);
  std::string text;
  (void)common::files::read_all(said[0], text);
  ::close(said[0]);
  ::waitpid(child, nullptr, 0);
  return text;
}

// A data folder that is there but cannot be made private is not called one
// that cannot be made.
TEST(SingleInstance, ADataFolderThatCannotBeMadePrivateSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  test::TempFolder folder;
  ::chmod(folder.path().c_str(), 0755);
  const auto data = folder.path() / "data";  // root's: uid 4242 may not change its mode
  std::filesystem::create_directory(data);
  ::chmod(data.c_str(), 0755);
  EXPECT_EQ(try_take_as_another_user(data),
            "cannot make " + data.string() + " private to the user (mode 0700): Operation not permitted");
  EXPECT_EQ(try_take_as_another_user(data / "more"), "cannot make " + (data / "more").string() + ": Permission denied");
}

// After `su` without `-`, $XDG_RUNTIME_DIR names the other user's folder,
// where he may listen: a launch hands him nothing, takes the lock of its own
// data folder and listens in a private folder of its own user.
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

  common::files::Descriptor handle(::open(foreign.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  Launches their_launches(InstanceSocket{{foreign, {}, std::move(handle)}, "com.ostrelin.desktop.sock"});
  ASSERT_TRUE(their_launches.listening()) << their_launches.failure();

  auto socket = single_instance_socket("com.ostrelin.desktop");
  ASSERT_TRUE(socket) << socket.error();
  EXPECT_EQ(socket->path(),
            shared / ("com.ostrelin.desktop-" + std::to_string(::geteuid())) / "com.ostrelin.desktop.sock");
  EXPECT_EQ(socket->folder.why(), "$XDG_RUNTIME_DIR " + foreign.string() + " belongs to uid 4242");
  auto role = claim_instance(folder.path() / "data", {{"ostrelin://invite?code=secret"}, "/"});
  ASSERT_TRUE(role) << role.error().reason;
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
