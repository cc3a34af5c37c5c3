// The connections that have not paired yet. Anyone of this user may open
// them, and a hello is tiny, so they are few: past the limit the oldest is
// told to go, and connections that never pair cannot pile up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace automation_bridge {

class UnpairedConnections {
 public:
  explicit UnpairedConnections(std::size_t limit) : limit_(limit) {}

  // Adds a connection, which `evict` ends; when `limit` connections already
  // wait, the oldest of them is taken out and its `evict` runs (outside the
  // table's lock). Returns the new connection's ticket.
  std::uint64_t admit(std::function<void()> evict);

  // Takes a connection out once it has paired or ended; nothing when it was
  // already evicted.
  void leave(std::uint64_t ticket);

 private:
  std::mutex mutex_;
  std::size_t limit_;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, std::function<void()>> waiting_;  // by ticket: oldest first
};

}  // namespace automation_bridge
