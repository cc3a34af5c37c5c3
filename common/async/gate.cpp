/*
 * Implements RwGate with a mutex-guarded reader count, a writer flag and a FIFO of waiters. A
 * grant updates the counts before the waiter's coroutine resumes, so the Guard it receives only
 * records what it already holds. Each release works out which waiters at the front may now go and
 * wakes them after the lock is dropped.
 */
#include "common/async/gate.hpp"

namespace common {

void RwGate::Guard::release() {
  if (gate_) std::exchange(gate_, nullptr)->release(exclusive_);
}

std::optional<RwGate::Guard> RwGate::try_write() {
  std::lock_guard lock(mutex_);
  // Any queued waiter makes a try fail, even when the gate is free for this caller, so a try never
  // overtakes arrival order.
  if (writer_ || readers_ > 0 || !waiting_.empty()) return std::nullopt;
  writer_ = true;
  return Guard(this, true);
}

std::optional<RwGate::Guard> RwGate::try_read() {
  std::lock_guard lock(mutex_);
  if (writer_ || !waiting_.empty()) return std::nullopt;
  ++readers_;
  return Guard(this, false);
}

asio::awaitable<RwGate::Guard> RwGate::acquire(bool exclusive) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [this, exclusive](auto handler) {
        std::unique_lock lock(mutex_);
        bool free_now = waiting_.empty() && !writer_ && (!exclusive || readers_ == 0);
        if (free_now) {
          if (exclusive)
            writer_ = true;
          else
            ++readers_;
          lock.unlock();
          auto ex = asio::get_associated_executor(handler);
          asio::post(ex, std::move(handler));
          return;
        }
        // The handler is move-only; sharing it through a pointer lets the copyable std::function
        // hold it.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        waiting_.push_back({exclusive, [shared] {
                              auto ex = asio::get_associated_executor(*shared);
                              asio::post(ex, std::move(*shared));
                            }});
      },
      asio::use_awaitable);
  co_return Guard(this, exclusive);
}

std::vector<std::function<void()>> RwGate::grant_waiting_locked() {
  std::vector<std::function<void()>> wake;
  while (!waiting_.empty()) {
    auto& front = waiting_.front();
    // With waiters [read, read, write, read] after a writer leaves, both reads are granted. The
    // write then stops the loop because readers_ is 2, and the last read stays behind it.
    if (front.exclusive) {
      if (writer_ || readers_ > 0) break;
      writer_ = true;
      wake.push_back(std::move(front.grant));
      waiting_.pop_front();
      break;
    }
    if (writer_) break;
    ++readers_;
    wake.push_back(std::move(front.grant));
    waiting_.pop_front();
  }
  return wake;
}

void RwGate::release(bool exclusive) {
  std::vector<std::function<void()>> wake;
  {
    std::lock_guard lock(mutex_);
    if (exclusive)
      writer_ = false;
    else
      --readers_;
    wake = grant_waiting_locked();
  }
  for (auto& w : wake) w();
}

}  // namespace common
