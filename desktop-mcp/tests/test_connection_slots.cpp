// The count of open connections on its own: which one makes room for a new
// one, and when a new one is refused.
#include <array>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop-mcp/lib/connection_slots.hpp"

namespace desktop_mcp {
namespace {

// A connected pair of sockets: the slot holds `ours`, the test reads `peer`.
class Pair {
 public:
  Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_.data()), 0); }
  ~Pair() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;

  int ours() const { return fds_[0]; }
  // True once the slots have shut our side down (the peer reads the end).
  bool shut_down() const {
    char byte;
    return ::recv(fds_[1], &byte, 1, MSG_DONTWAIT) == 0;
  }

 private:
  std::array<int, 2> fds_{};
};

TEST(ConnectionSlots, TheLongestIdleMakesRoomAndBusyOnesNever) {
  ConnectionSlots slots(2);
  std::vector<Pair> pairs(5);
  auto first = slots.enter(pairs[0].ours());
  auto second = slots.enter(pairs[1].ours());
  ASSERT_TRUE(first && second);
  slots.set_idle(*second, true);  // idle longer than the first
  slots.set_idle(*first, true);

  auto third = slots.enter(pairs[2].ours());  // busy from the start
  ASSERT_TRUE(third);
  EXPECT_TRUE(pairs[1].shut_down());
  EXPECT_FALSE(pairs[0].shut_down());

  slots.set_idle(*first, false);  // a request arrives on it
  EXPECT_FALSE(slots.enter(pairs[3].ours()));
  EXPECT_FALSE(pairs[0].shut_down());

  slots.set_idle(*first, true);
  EXPECT_TRUE(slots.enter(pairs[4].ours()));
  EXPECT_TRUE(pairs[0].shut_down());
  EXPECT_FALSE(pairs[2].shut_down());
}

}  // namespace
}  // namespace desktop_mcp
