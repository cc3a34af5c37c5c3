// The count of open connections on its own: which one makes room for a new
// one, and when a new one is refused.
#include <array>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop-mcp/http/connection_slots.hpp"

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

  // What the slots call to make room: shuts our side down.
  ConnectionSlots::MakeRoom ours() const {
    return [fd = fds_[0]] { ::shutdown(fd, SHUT_RDWR); };
  }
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
  slots.set_state(*second, ConnectionSlots::State::idle);  // idle longer than the first
  slots.set_state(*first, ConnectionSlots::State::idle);

  auto third = slots.enter(pairs[2].ours());  // busy from the start
  ASSERT_TRUE(third);
  EXPECT_TRUE(pairs[1].shut_down());
  EXPECT_FALSE(pairs[0].shut_down());

  slots.set_state(*first, ConnectionSlots::State::busy);  // a request arrives on it
  EXPECT_FALSE(slots.enter(pairs[3].ours()));
  EXPECT_FALSE(pairs[0].shut_down());

  slots.set_state(*first, ConnectionSlots::State::idle);
  EXPECT_TRUE(slots.enter(pairs[4].ours()));
  EXPECT_TRUE(pairs[0].shut_down());
  EXPECT_FALSE(pairs[2].shut_down());
}

// Refused connections only drain: each makes room before any idle one,
// however long that one has waited, and never becomes idle or busy again.
TEST(ConnectionSlots, RefusedOnesMakeRoomFirst) {
  using State = ConnectionSlots::State;
  ConnectionSlots slots(3);
  std::vector<Pair> pairs(6);
  auto idle = slots.enter(pairs[0].ours());
  auto first_refused = slots.enter(pairs[1].ours());
  auto second_refused = slots.enter(pairs[2].ours());
  ASSERT_TRUE(idle && first_refused && second_refused);
  slots.set_state(*idle, State::idle);
  slots.set_state(*first_refused, State::refused);
  slots.set_state(*second_refused, State::refused);
  slots.set_state(*second_refused, State::idle);  // stays refused

  // Each new connection, and the one whose place it takes.
  const std::vector<std::pair<std::size_t, std::size_t>> order{{3, 1}, {4, 2}, {5, 0}};
  std::vector<std::shared_ptr<ConnectionSlots::Slot>> newcomers;
  std::vector<bool> shut(pairs.size(), false);
  for (const auto& [newcomer, replaced] : order) {
    newcomers.push_back(slots.enter(pairs[newcomer].ours()));
    ASSERT_TRUE(newcomers.back()) << newcomer;
    shut[replaced] = true;
    for (std::size_t at = 0; at < pairs.size(); ++at)
      EXPECT_EQ(pairs[at].shut_down(), shut[at]) << newcomer << " " << at;
  }
  EXPECT_FALSE(slots.enter(pairs[0].ours()));  // every place busy now
}

// A connection kept alive after its answer makes room only after every idle
// one that was never answered, however much newer those are.
TEST(ConnectionSlots, KeptOnesMakeRoomLast) {
  using State = ConnectionSlots::State;
  ConnectionSlots slots(2);
  std::vector<Pair> pairs(4);
  auto kept = slots.enter(pairs[0].ours());
  auto idle = slots.enter(pairs[1].ours());
  ASSERT_TRUE(kept && idle);
  slots.set_state(*kept, State::kept);
  slots.set_state(*idle, State::idle);
  auto newcomer = slots.enter(pairs[2].ours());
  ASSERT_TRUE(newcomer);
  EXPECT_EQ(std::vector<bool>({pairs[0].shut_down(), pairs[1].shut_down()}), std::vector<bool>({false, true}));
  slots.set_state(*newcomer, State::busy);
  EXPECT_TRUE(slots.enter(pairs[3].ours()));
  EXPECT_TRUE(pairs[0].shut_down());
}

// A request that begins on a connection makes it busy, unless its place has
// gone to a newer connection already: then the request must not be run.
TEST(ConnectionSlots, ARequestBeginsOnlyWhereThePlaceIsStillHeld) {
  using State = ConnectionSlots::State;
  ConnectionSlots slots(1);
  std::vector<Pair> pairs(3);
  auto kept = slots.enter(pairs[0].ours());
  ASSERT_TRUE(kept);
  slots.set_state(*kept, State::kept);
  EXPECT_TRUE(slots.begin_request(*kept));
  EXPECT_FALSE(slots.enter(pairs[1].ours()));  // busy now, so no room

  slots.set_state(*kept, State::kept);
  auto newcomer = slots.enter(pairs[2].ours());
  ASSERT_TRUE(newcomer);
  EXPECT_TRUE(pairs[0].shut_down());
  EXPECT_FALSE(slots.begin_request(*kept));
}

}  // namespace
}  // namespace desktop_mcp
