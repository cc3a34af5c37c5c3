// The gateway's count of open connections. Up to `capacity` are served at
// once. When all places are taken, a new connection takes the place of one
// that makes room: first the oldest of those whose request was refused (they
// only drain what their client still sends), then the oldest idle one that
// has never been answered (no byte of a request has come on it yet), then the
// oldest kept one (answered, and kept alive for its client's next request,
// none of which has come yet): a flood of new sockets goes before an agent's
// connection. That one is told that it lost its place: it serves no request
// any more (the server refuses the one it may be sending). A connection on
// which a request has begun never makes room, so a request is either
// answered or never run. Only when every place holds a request being read or
// answered is the new connection refused.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace desktop_mcp {

class ConnectionSlots {
 public:
  class Slot;

  // Asks a connection to close because its place went to a newer one. It is
  // called under the slots' lock, so it must only hand the request on (post it
  // to the connection's own executor), never close anything itself.
  using MakeRoom = std::function<void()>;

  enum class State { busy, idle, kept, refused };

  explicit ConnectionSlots(std::size_t capacity) : capacity_(capacity) {}

  // A place for a new connection, or null when it must be refused. The place
  // is given back when the returned handle is released.
  std::shared_ptr<Slot> enter(MakeRoom make_room);

  // What the connection does now. Idle, kept and refused ones make room for
  // new ones; a refused one stays refused.
  void set_state(Slot& slot, State state);

  // A request has begun on the connection: it becomes busy and keeps its
  // place until its answer is out. False when its place already went to a
  // newer connection: the request must then be refused without being run.
  [[nodiscard]] bool begin_request(Slot& slot);

 private:
  void leave(Slot& slot);
  void unlist(Slot& slot);
  // The list of the connections in `state` that may make room; none for busy.
  std::list<Slot*>* list_of(State state);

  const std::size_t capacity_;
  std::mutex mutex_;
  std::size_t open_ = 0;
  std::list<Slot*> refused_;  // oldest first
  std::list<Slot*> idle_;     // oldest first
  std::list<Slot*> kept_;     // oldest first
};

class ConnectionSlots::Slot {
 public:
  Slot(ConnectionSlots& owner, MakeRoom make_room) : owner_(owner), make_room_(std::move(make_room)) {}
  ~Slot() { owner_.leave(*this); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  friend class ConnectionSlots;
  ConnectionSlots& owner_;
  MakeRoom make_room_;
  bool counted_ = true;  // false once evicted: its place was handed on
  State state_ = State::busy;
  std::list<Slot*>::iterator position_;  // in its state's list unless busy
};

}  // namespace desktop_mcp
