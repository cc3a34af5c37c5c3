/*
 * Counts open connections against capacity_ under mutex_, and keeps idle and refused slots listed
 * oldest first. When full, enter() takes room from the oldest refused slot, else the oldest idle
 * one: that slot stops being counted and its make_room_ runs, still under the lock.
 */
#include "desktop-mcp/lib/connection_slots.hpp"

namespace desktop_mcp {

std::shared_ptr<ConnectionSlots::Slot> ConnectionSlots::enter(MakeRoom make_room) {
  std::lock_guard lock(mutex_);
  if (open_ >= capacity_) {
    auto& donors = refused_.empty() ? idle_ : refused_;
    if (donors.empty()) return nullptr;
    Slot* oldest = donors.front();
    donors.pop_front();
    oldest->counted_ = false;
    oldest->state_ = State::busy;
    --open_;
    oldest->make_room_();
  }
  ++open_;
  return std::make_shared<Slot>(*this, std::move(make_room));
}

void ConnectionSlots::unlist(Slot& slot) {
  if (slot.state_ == State::idle) idle_.erase(slot.position_);
  if (slot.state_ == State::refused) refused_.erase(slot.position_);
}

void ConnectionSlots::set_state(Slot& slot, State state) {
  std::lock_guard lock(mutex_);
  // An uncounted slot is left alone, and a refused slot never changes state again.
  if (!slot.counted_ || slot.state_ == state || slot.state_ == State::refused) return;
  unlist(slot);
  slot.state_ = state;
  if (state == State::idle) slot.position_ = idle_.insert(idle_.end(), &slot);
  if (state == State::refused) slot.position_ = refused_.insert(refused_.end(), &slot);
}

void ConnectionSlots::leave(Slot& slot) {
  std::lock_guard lock(mutex_);
  if (!slot.counted_) return;
  unlist(slot);
  --open_;
}

}  // namespace desktop_mcp
