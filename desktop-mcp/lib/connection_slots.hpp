// The gateway's count of open connections. Up to `capacity` are served at
// once. When all places are taken, a new connection takes the place of the
// oldest idle one (waiting for a request head, however slowly it arrives, or
// draining a refused request): that one is shut down. Only when every place
// holds a request being read or answered is the new connection refused.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>

namespace desktop_mcp {

class ConnectionSlots {
 public:
  class Slot;

  explicit ConnectionSlots(std::size_t capacity) : capacity_(capacity) {}

  // A place for the connection on socket `fd`, or null when it must be
  // refused. The place is given back when the returned handle is released,
  // which must happen before the socket is closed.
  std::shared_ptr<Slot> enter(int fd);

  // Marks the connection as idle (waiting for a request head, or only
  // draining a refused request) or busy. Idle ones make room for new ones.
  void set_idle(Slot& slot, bool idle);

 private:
  void leave(Slot& slot);

  const std::size_t capacity_;
  std::mutex mutex_;
  std::size_t open_ = 0;
  std::list<Slot*> waiting_;  // oldest first
};

class ConnectionSlots::Slot {
 public:
  Slot(ConnectionSlots& owner, int fd) : owner_(owner), fd_(fd) {}
  ~Slot() { owner_.leave(*this); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  friend class ConnectionSlots;
  ConnectionSlots& owner_;
  int fd_;
  bool counted_ = true;  // false once evicted: its place was handed on
  bool waiting_ = false;  // idle, in the list
  std::list<Slot*>::iterator position_;
};

}  // namespace desktop_mcp
