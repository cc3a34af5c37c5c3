#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/io/files.hpp"
#include "common/io/socket_owner.hpp"
#include "tests/support/descriptor_limit.hpp"
#include "tests/support/wait_until.hpp"

namespace {

using common::files::Descriptor;
using common::net::listener_owner;
using common::net::listener_owner_from_tables;
using common::net::peer_owner;
using common::net::peer_owner_from_tables;

constexpr uid_t kOtherUser = 4242;

std::uint16_t port_of(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

Descriptor listener() {
  Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = loopback(0);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd.get(), 8), 0);
  return fd;
}

Descriptor connected(std::uint16_t port) {
  Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = loopback(port);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// A process of another user that makes one socket (`make` gives its
// descriptor) and holds it until the test ends; `port` is that socket's port.
class OtherUser {
 public:
  explicit OtherUser(const std::function<Descriptor()>& make) {
    int ports[2], hold[2];
    if (::pipe(ports) != 0 || ::pipe(hold) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ports[0]);
      ::close(hold[1]);
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
          ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
        ::_exit(1);
      }
      Descriptor socket = make();
      const std::uint16_t port = port_of(socket.get());
      (void)::write(ports[1], &port, sizeof port);
      char byte;
      (void)::read(hold[0], &byte, 1);  // until the test closes its end
      ::_exit(0);
    }
    ::close(ports[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    if (::read(ports[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    ::close(ports[0]);
  }
  ~OtherUser() {
    ::close(hold_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  std::uint16_t port_ = 0;
};

void expect_owner(int fd, uid_t owner) {
  auto found = peer_owner(fd);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, owner);
  auto listed = peer_owner_from_tables(fd);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(*listed, owner);
}

// How a listener is made: bound to loopback or every address, and whether it
// completes a handshake only once the first bytes arrive.
struct ListenerKind {
  const char* name;
  in_addr_t address;
  bool defer_accept;
};

Descriptor listener_of(const ListenerKind& kind) {
  Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = loopback(0);
  address.sin_addr.s_addr = htonl(kind.address);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const int seconds = 30;
  if (kind.defer_accept) {
    EXPECT_EQ(::setsockopt(fd.get(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds), 0);
  }
  EXPECT_EQ(::listen(fd.get(), 8), 0);
  return fd;
}

void expect_listener_owner(int fd, uid_t owner) {
  auto found = listener_owner(fd);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, owner);
  auto listed = listener_owner_from_tables(fd);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(*listed, owner);
}

// A client learns whose listener took its connection, accepted or not, also
// when that listener completes the handshake only once bytes arrive: the
// connection it holds meanwhile is listed as user 0's, which would pass for
// root's own.
TEST(ListenerOwner, ClientSeesTheUserOfTheListenerThatTookItsConnection) {
  if (::geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
  const ListenerKind kinds[] = {
      {"loopback", INADDR_LOOPBACK, false},
      {"every address", INADDR_ANY, false},
      {"first bytes first", INADDR_LOOPBACK, true},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    OtherUser other([&kind] { return listener_of(kind); });
    ASSERT_NE(other.port(), 0);
    // Not accepted yet: the connection waits in the other user's queue.
    Descriptor to_other = connected(other.port());
    expect_listener_owner(to_other.get(), kOtherUser);
    if (kind.defer_accept) {
      auto half_open = peer_owner(to_other.get());
      EXPECT_FALSE(half_open) << "owned by " << *half_open;
      EXPECT_FALSE(peer_owner_from_tables(to_other.get()));
    }

    Descriptor own = listener_of(kind);
    Descriptor to_own = connected(port_of(own.get()));
    expect_listener_owner(to_own.get(), ::geteuid());
    ASSERT_EQ(::send(to_own.get(), "x", 1, MSG_NOSIGNAL), 1);  // what a deferring listener waits for
    Descriptor accepted(::accept4(own.get(), nullptr, nullptr, SOCK_CLOEXEC));
    expect_listener_owner(to_own.get(), ::geteuid());
  }
}

TEST(ListenerOwner, NoListenerIsNobodys) {
  // The listener is gone once the connection was accepted.
  Descriptor server = listener();
  Descriptor client = connected(port_of(server.get()));
  Descriptor accepted(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
  (void)server.close();
  EXPECT_FALSE(listener_owner(client.get()));
  EXPECT_FALSE(listener_owner_from_tables(client.get()));
}

TEST(PeerOwner, ServerSeesTheUserWhoseProcessConnected) {
  if (::geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
  Descriptor server = listener();
  const std::uint16_t port = port_of(server.get());
  OtherUser other([port] { return connected(port); });
  ASSERT_NE(other.port(), 0);
  Descriptor from_other(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
  expect_owner(from_other.get(), kOtherUser);

  Descriptor client = connected(port);
  Descriptor from_own(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
  expect_owner(from_own.get(), ::geteuid());

  // A client that has closed its socket is nobody's: the kernel lists what
  // is left of it as owned by user 0.
  (void)client.close();
  EXPECT_TRUE(test_support::wait_until([&] { return !peer_owner(from_own.get()); }));
  EXPECT_FALSE(peer_owner_from_tables(from_own.get()));
}

TEST(PeerOwner, ClientThatClosedWithBytesStillUnsentIsNobodys) {
  // The server never reads and its window is full: the client's last bytes
  // and its end wait in what the kernel keeps of the closed socket, which it
  // lists as user 0's.
  Descriptor server = listener();
  Descriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const sockaddr_in address = loopback(port_of(server.get()));
  ASSERT_TRUE(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
              errno == EINPROGRESS);
  Descriptor from_client(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(from_client);
  const std::string chunk(1 << 16, 'x');
  // Until the kernel takes no more: the server's buffer and the client's are full.
  ASSERT_TRUE(
      test_support::wait_until([&] { return ::send(client.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0; }));
  ASSERT_EQ(errno, EAGAIN);
  (void)client.close();
  auto owner = peer_owner(from_client.get());
  EXPECT_FALSE(owner) << "owned by " << *owner;
}

// The channel to the socket diagnostics, when it could not be opened (no
// descriptor was left), is opened at the next batch: a lookup at the
// descriptor limit, where the tables cannot be read, is answered then.
TEST(PeerOwners, OpenTheDiagnosticsAgainWhenTheyCouldNotBeOpened) {
  Descriptor server = listener();
  Descriptor client = connected(port_of(server.get()));
  Descriptor accepted(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
  std::optional<common::net::PeerOwners> owners;
  {
    test::DescriptorLimit none_left(test::DescriptorLimit::one_left() - 1);
    ASSERT_TRUE(none_left.set());
    owners.emplace();
  }
  owners->new_batch();
  test::DescriptorLimit none_left(test::DescriptorLimit::one_left() - 1);
  ASSERT_TRUE(none_left.set());
  auto owner = owners->owner(accepted.get());
  ASSERT_TRUE(owner) << owner.error();
  EXPECT_EQ(*owner, ::geteuid());
}

TEST(PeerOwner, UnconnectedSocketIsRefused) {
  Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  EXPECT_FALSE(peer_owner(fd.get()));
}

}  // namespace
