/*
 * Keeps unpaired connections by ticket and evicts the oldest once the limit is reached. Tickets
 * only grow, so the map's first entry is always the oldest.
 */
#include "automation-bridge/lib/unpaired.hpp"

#include <utility>

namespace automation_bridge {

std::uint64_t UnpairedConnections::admit(std::function<void()> evict) {
  std::function<void()> oldest;
  std::uint64_t ticket;
  {
    std::lock_guard lock(mutex_);
    // A limit of 0 turns eviction off.
    if (limit_ > 0 && waiting_.size() >= limit_) {
      oldest = std::move(waiting_.begin()->second);
      waiting_.erase(waiting_.begin());
    }
    ticket = next_++;
    waiting_.emplace(ticket, std::move(evict));
  }
  // Runs after the lock is released, so the evicted connection's callback may call leave without
  // deadlocking on the non-recursive mutex.
  if (oldest) oldest();
  return ticket;
}

void UnpairedConnections::leave(std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  waiting_.erase(ticket);
}

}  // namespace automation_bridge
