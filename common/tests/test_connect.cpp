#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "common/io/connect.hpp"
#include "common/io/files.hpp"
#include "tests/support/wait_until.hpp"

namespace {

using common::files::Descriptor;

// The system call the thread `tid` of this process is in, by number.
long system_call_of(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  file >> number;
  return number;
}

// A signal that interrupts a connect still waiting for its peer (whose queue
// is full, so the handshake waits for a retransmission) does not end the
// attempt: it ends connected once the peer has room.
TEST(ConnectOnce, AnInterruptedConnectEndsConnected) {
  struct sigaction wake {
  }, previous{};
  wake.sa_handler = [](int) {};
  sigemptyset(&wake.sa_mask);  // no SA_RESTART: the waiting call is interrupted
  ASSERT_EQ(::sigaction(SIGUSR1, &wake, &previous), 0);

  Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
  ASSERT_EQ(::listen(listener.get(), 0), 0);
  // One connection waiting to be accepted fills the queue.
  Descriptor first(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(common::net::connect_once(first.get(), reinterpret_cast<sockaddr*>(&address), sizeof address));
  pollfd queued{listener.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&queued, 1, 10'000), 1);

  Descriptor second(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  std::atomic<pid_t> tid{0};
  std::expected<void, std::error_code> outcome;
  std::thread connecting([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    outcome = common::net::connect_once(second.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  });
  EXPECT_TRUE(test_support::wait_until([&] { return tid != 0 && system_call_of(tid) == SYS_connect; },
                                       std::chrono::seconds(10)));
  ::pthread_kill(connecting.native_handle(), SIGUSR1);
  // Room in the queue: the next handshake attempt is taken.
  Descriptor taken(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  connecting.join();
  ::sigaction(SIGUSR1, &previous, nullptr);

  ASSERT_TRUE(outcome) << outcome.error().message();
  sockaddr_in peer{};
  size = sizeof peer;
  ASSERT_EQ(::getpeername(second.get(), reinterpret_cast<sockaddr*>(&peer), &size), 0);
  EXPECT_EQ(peer.sin_port, address.sin_port);
}

}  // namespace
