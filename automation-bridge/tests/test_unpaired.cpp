// Connections before they pair. Any user of the machine may connect to the
// bridge's port: another user's connection is closed before it is read, and
// this user's connections that wait for their hello are few.
#include <grp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "automation-bridge/tests/bridge_fixture.hpp"
#include "automation-bridge/tests/stderr_capture.hpp"

namespace test {
namespace {

using automation_bridge::extension_origin;

constexpr uid_t kOtherUser = 4242;

// Connects to `port` as another user, sends `bytes` and reads until the
// bridge closes; answers how many bytes the bridge sent, or -1 when the
// other user's process failed.
long other_user_exchange(std::uint16_t port, const std::string& bytes) {
  int counted[2];
  if (::pipe(counted) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(counted[0]);
    long received = -1;
    if (::setgroups(0, nullptr) == 0 && ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
        ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0) {
      try {
        LineClient client(port);
        client.send(bytes);
        received = 0;
        while (auto line = client.read_line()) received += static_cast<long>(line->size());
      } catch (...) {
        received = -1;
      }
    }
    (void)::write(counted[1], &received, sizeof received);
    ::_exit(0);
  }
  ::close(counted[1]);
  long received = -1;
  if (::read(counted[0], &received, sizeof received) != sizeof received) received = -1;
  ::close(counted[0]);
  ::waitpid(child, nullptr, 0);
  return received;
}

TEST_F(BridgeTest, AnotherUsersConnectionIsClosedUnreadAndLeavesTheNonce) {
  if (::geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
  const std::string nonce = prepare("s1");
  StderrCapture capture(folder.path() / "stderr");
  EXPECT_EQ(other_user_exchange(bridge->port(), hello_line(nonce, extension_origin()) + "\n"), 0);
  const std::string told = "automation bridge connection: connection of another user (uid 4242)\n";
  EXPECT_NE(capture.wait_for(told).find(told), std::string::npos) << capture.wait_for(told);

  LineClient own(bridge->port());
  own.send_line(hello_line(nonce, extension_origin()));
  EXPECT_EQ(own.read_line(), "{\"kind\":\"paired\",\"mediaEnabled\":false,\"sessionId\":\"s1\"}\n");
}

// Past the limit of connections waiting for their hello, the oldest goes;
// the others still pair.
TEST_F(BridgeTest, TheOldestUnpairedConnectionGoesPastTheLimit) {
  auto settings = this->settings();
  settings.discovery_path = folder.path() / "capped.json";
  settings.hello_wait = std::chrono::minutes(1);
  settings.unpaired_limit = 2;
  auto started = run(runtime, Bridge::start_with_settings(runtime, settings));
  ASSERT_TRUE(started) << started.error().message();
  bridge = std::make_unique<Bridge>(*started);
  StderrCapture capture(folder.path() / "stderr");

  LineClient oldest(bridge->port()), second(bridge->port());
  LineClient third(bridge->port());
  EXPECT_TRUE(oldest.closed_by_peer());
  const std::string told = "automation bridge connection: too many connections waiting to pair\n";
  EXPECT_NE(capture.wait_for(told).find(told), std::string::npos) << capture.wait_for(told);

  // A fourth that pairs at once takes the second's place.
  auto fourth = paired_client("s1");
  EXPECT_TRUE(second.closed_by_peer());
  third.send_line(hello_line(prepare("s2"), extension_origin()));
  EXPECT_EQ(third.read_line(), "{\"kind\":\"paired\",\"mediaEnabled\":false,\"sessionId\":\"s2\"}\n");
}

}  // namespace
}  // namespace test
