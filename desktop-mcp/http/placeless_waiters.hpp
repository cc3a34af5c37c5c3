// The connections without a place to be served in that wait for their first
// request, so as to refuse it with an answer rather than a close (the grace of
// a connection opened in a crowd). At most `capacity` wait at once: a newcomer
// beyond it sends away the one that has waited longest without sending a
// byte, which is closed as a silent connection is at the end of its grace.
// One that has begun its request leaves the waiters and is refused in turn.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace desktop_mcp {

class PlacelessWaiters {
 public:
  class Waiter;

  // Asks a waiter to stop waiting. Called under the waiters' lock: it must
  // only hand the request on to the connection's own executor.
  using SendAway = std::function<void()>;

  explicit PlacelessWaiters(std::size_t capacity) : capacity_(capacity) {}

  // Enters a waiter; it leaves when the handle is released or `begun` is
  // called.
  std::shared_ptr<Waiter> enter(SendAway send_away);

  // The waiter's request has begun: it no longer waits silent.
  void begun(Waiter& waiter);

 private:
  void leave(Waiter& waiter);

  const std::size_t capacity_;
  std::mutex mutex_;
  std::list<Waiter*> silent_;  // longest waiting first
};

class PlacelessWaiters::Waiter {
 public:
  Waiter(PlacelessWaiters& owner, SendAway send_away) : owner_(owner), send_away_(std::move(send_away)) {}
  ~Waiter() { owner_.leave(*this); }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

 private:
  friend class PlacelessWaiters;
  PlacelessWaiters& owner_;
  SendAway send_away_;
  bool listed_ = false;
  std::list<Waiter*>::iterator position_;
};

}  // namespace desktop_mcp
