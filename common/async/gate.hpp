// Asynchronous locks for coroutines on the runtime.
//
// `RwGate` is a reader-writer lock without data. Waiters are served in arrival
// order: a waiting writer holds back every reader that arrives after it, so a
// stream of readers cannot starve a writer. `AsyncMutex` is the same gate used
// only exclusively, with a try-lock that never waits.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace common {

namespace asio = boost::asio;

class RwGate {
 public:
  // Holds the gate until destroyed or released; movable.
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)), exclusive_(other.exclusive_) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        gate_ = std::exchange(other.gate_, nullptr);
        exclusive_ = other.exclusive_;
      }
      return *this;
    }
    ~Guard() { release(); }
    void release();
    bool holds() const { return gate_ != nullptr; }

   private:
    friend class RwGate;
    Guard(RwGate* gate, bool exclusive) : gate_(gate), exclusive_(exclusive) {}
    RwGate* gate_ = nullptr;
    bool exclusive_ = false;
  };

  RwGate() = default;
  RwGate(const RwGate&) = delete;
  RwGate& operator=(const RwGate&) = delete;

  asio::awaitable<Guard> read() { co_return co_await acquire(false); }
  asio::awaitable<Guard> write() { co_return co_await acquire(true); }
  // Takes the gate for writing only when that needs no wait.
  std::optional<Guard> try_write();
  std::optional<Guard> try_read();

 private:
  struct Waiter {
    bool exclusive;
    std::function<void()> grant;
  };

  asio::awaitable<Guard> acquire(bool exclusive);
  // Grants, under the lock, every waiter at the front that may now proceed;
  // returns their wake-ups to run after the lock is dropped.
  std::vector<std::function<void()>> grant_waiting_locked();
  void release(bool exclusive);

  std::mutex mutex_;
  std::size_t readers_ = 0;
  bool writer_ = false;
  std::deque<Waiter> waiting_;
};

class AsyncMutex {
 public:
  using Guard = RwGate::Guard;
  asio::awaitable<Guard> lock() { co_return co_await gate_.write(); }
  std::optional<Guard> try_lock() { return gate_.try_write(); }

 private:
  RwGate gate_;
};

}  // namespace common
