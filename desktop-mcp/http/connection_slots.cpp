/*
 * Counts open places in open_ and keeps oldest-first lists of the slots that may give theirs up.
 * When the count is full, enter evicts the front of the first non-empty list (refused, then idle,
 * then kept). An evicted slot is marked uncounted, so its later state changes, request starts and
 * destructor leave the count alone.
 */
#include "desktop-mcp/http/connection_slots.hpp"

namespace desktop_mcp {

std::list<ConnectionSlots::Slot*>* ConnectionSlots::list_of(State state) {
  switch (state) {
    case State::idle: return &idle_;
    case State::kept: return &kept_;
    case State::refused: return &refused_;
    case State::busy: break;
  }
  return nullptr;
}

std::shared_ptr<ConnectionSlots::Slot> ConnectionSlots::enter(MakeRoom make_room) {
  std::lock_guard lock(mutex_);
  if (open_ >= capacity_) {
    std::list<Slot*>* donors = nullptr;
    for (State state : {State::refused, State::idle, State::kept}) {
      if (!list_of(state)->empty()) {
        donors = list_of(state);
        break;
      }
    }
    if (!donors) return nullptr;
    Slot* oldest = donors->front();
    donors->pop_front();
    // Unmarked and set busy before its callback, so its eventual leave does not decrement again;
    // the callback runs under mutex_.
    oldest->counted_ = false;
    oldest->state_ = State::busy;
    --open_;
    oldest->make_room_();
  }
  ++open_;
  return std::make_shared<Slot>(*this, std::move(make_room));
}

void ConnectionSlots::unlist(Slot& slot) {
  if (auto* list = list_of(slot.state_)) list->erase(slot.position_);
}

void ConnectionSlots::set_state(Slot& slot, State state) {
  std::lock_guard lock(mutex_);
  // Refused is final: such a slot never returns to the idle or kept list.
  if (!slot.counted_ || slot.state_ == state || slot.state_ == State::refused) return;
  unlist(slot);
  slot.state_ = state;
  if (auto* list = list_of(state)) slot.position_ = list->insert(list->end(), &slot);
}

bool ConnectionSlots::begin_request(Slot& slot) {
  std::lock_guard lock(mutex_);
  if (!slot.counted_) return false;
  unlist(slot);
  slot.state_ = State::busy;
  return true;
}

void ConnectionSlots::leave(Slot& slot) {
  std::lock_guard lock(mutex_);
  if (!slot.counted_) return;
  unlist(slot);
  --open_;
}

}  // namespace desktop_mcp
