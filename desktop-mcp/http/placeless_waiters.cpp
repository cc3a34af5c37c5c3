/*
 * Tracks placeless connections in two lists under one mutex, silent then begun, each oldest first;
 * enter appends to silent_, begun moves a waiter across, and the Waiter's destructor unlinks it
 * through leave. listed_ is null once a waiter is sent away, so begun then returns false and leave
 * does nothing.
 */
#include "desktop-mcp/http/placeless_waiters.hpp"

namespace desktop_mcp {

std::shared_ptr<PlacelessWaiters::Waiter> PlacelessWaiters::enter(SendAway send_away, HasSent has_sent) {
  auto waiter = std::make_shared<Waiter>(*this, std::move(send_away), std::move(has_sent));
  std::lock_guard lock(mutex_);
  if (capacity_ == 0) {
    waiter->send_away_();
    return waiter;
  }
  // At capacity, silent waiters at the front that have in fact sent bytes move to begun_ first, so
  // the one sent away is truly silent whenever one is.
  if (silent_.size() + begun_.size() >= capacity_) {
    // Each waiter is found to have begun here at most once.
    while (!silent_.empty() && silent_.front()->has_sent_()) mark_begun(*silent_.front());
    auto& from = silent_.empty() ? begun_ : silent_;
    Waiter* longest = from.front();
    from.pop_front();
    longest->listed_ = nullptr;
    longest->send_away_();
  }
  waiter->position_ = silent_.insert(silent_.end(), waiter.get());
  waiter->listed_ = &silent_;
  return waiter;
}

bool PlacelessWaiters::begun(Waiter& waiter) {
  std::lock_guard lock(mutex_);
  if (waiter.listed_ == nullptr) return false;
  if (waiter.listed_ == &silent_) mark_begun(waiter);
  return true;
}

void PlacelessWaiters::mark_begun(Waiter& waiter) {
  begun_.splice(begun_.end(), silent_, waiter.position_);
  waiter.listed_ = &begun_;
}

void PlacelessWaiters::leave(Waiter& waiter) {
  std::lock_guard lock(mutex_);
  if (waiter.listed_ == nullptr) return;
  waiter.listed_->erase(waiter.position_);
  waiter.listed_ = nullptr;
}

}  // namespace desktop_mcp
