// The connections without a place to be served in, from when they are taken
// until they are closed: they wait for their first request, so as to refuse
// it with an answer rather than a close (the grace of a connection opened in
// a crowd), read its head and answer it. At most `capacity` are held at once,
// whatever they have sent: a newcomer beyond it sends away the one that has
// waited longest without sending a byte, or when every one has begun its
// request, the one that began first; a connection sent away is closed
// unanswered, as a silent one is at the end of its grace. Whether a waiter is
// silent is asked of its connection when one is to go: a request that has
// arrived but is not read yet (a connection just taken) has begun.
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
  // Whether bytes of the waiter's request have arrived, read or not. Called
  // under the waiters' lock, from any thread.
  using HasSent = std::function<bool()>;

  explicit PlacelessWaiters(std::size_t capacity) : capacity_(capacity) {}

  // Enters a waiter; it leaves when the handle is released.
  std::shared_ptr<Waiter> enter(SendAway send_away, HasSent has_sent);

  // The waiter's request has begun: it no longer waits silent, and is sent
  // away only once no silent one is left. False when it was sent away
  // already (its request came just then): it is to close.
  bool begun(Waiter& waiter);

 private:
  void leave(Waiter& waiter);
  void mark_begun(Waiter& waiter);

  const std::size_t capacity_;
  std::mutex mutex_;
  // Longest waiting first in each.
  std::list<Waiter*> silent_;
  std::list<Waiter*> begun_;
};

class PlacelessWaiters::Waiter {
 public:
  Waiter(PlacelessWaiters& owner, SendAway send_away, HasSent has_sent)
      : owner_(owner), send_away_(std::move(send_away)), has_sent_(std::move(has_sent)) {}
  ~Waiter() { owner_.leave(*this); }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

 private:
  friend class PlacelessWaiters;
  PlacelessWaiters& owner_;
  SendAway send_away_;
  HasSent has_sent_;
  // The list it is in (none once sent away), and where.
  std::list<Waiter*>* listed_ = nullptr;
  std::list<Waiter*>::iterator position_;
};

}  // namespace desktop_mcp
