#include "desktop-mcp/http/placeless_waiters.hpp"

namespace desktop_mcp {

std::shared_ptr<PlacelessWaiters::Waiter> PlacelessWaiters::enter(SendAway send_away) {
  auto waiter = std::make_shared<Waiter>(*this, std::move(send_away));
  std::lock_guard lock(mutex_);
  if (capacity_ == 0) {
    waiter->send_away_();
    return waiter;
  }
  if (silent_.size() >= capacity_) {
    Waiter* longest = silent_.front();
    silent_.pop_front();
    longest->listed_ = false;
    longest->send_away_();
  }
  waiter->position_ = silent_.insert(silent_.end(), waiter.get());
  waiter->listed_ = true;
  return waiter;
}

void PlacelessWaiters::begun(Waiter& waiter) { leave(waiter); }

void PlacelessWaiters::leave(Waiter& waiter) {
  std::lock_guard lock(mutex_);
  if (!waiter.listed_) return;
  silent_.erase(waiter.position_);
  waiter.listed_ = false;
}

}  // namespace desktop_mcp
