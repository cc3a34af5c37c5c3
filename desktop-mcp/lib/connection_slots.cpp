#include "desktop-mcp/lib/connection_slots.hpp"

#include <sys/socket.h>

namespace desktop_mcp {

std::shared_ptr<ConnectionSlots::Slot> ConnectionSlots::enter(int fd) {
  std::lock_guard lock(mutex_);
  if (open_ >= capacity_) {
    if (waiting_.empty()) return nullptr;
    Slot* oldest = waiting_.front();
    waiting_.pop_front();
    oldest->waiting_ = false;
    oldest->counted_ = false;
    --open_;
    // Ends the read it waits in; its socket stays open until its task lets
    // go of the slot, so the descriptor cannot have been reused yet.
    ::shutdown(oldest->fd_, SHUT_RDWR);
  }
  ++open_;
  return std::make_shared<Slot>(*this, fd);
}

void ConnectionSlots::set_idle(Slot& slot, bool idle) {
  std::lock_guard lock(mutex_);
  if (!slot.counted_ || slot.waiting_ == idle) return;
  slot.waiting_ = idle;
  if (idle) {
    slot.position_ = waiting_.insert(waiting_.end(), &slot);
  } else {
    waiting_.erase(slot.position_);
  }
}

void ConnectionSlots::leave(Slot& slot) {
  std::lock_guard lock(mutex_);
  if (slot.waiting_) waiting_.erase(slot.position_);
  if (slot.counted_) --open_;
}

}  // namespace desktop_mcp
