/*
 * Stores listeners in a vector guarded by one mutex and gives them ids from a counter that starts
 * at 1. Delivery first copies the matching listeners while holding the lock, then calls the
 * delivery callback with the lock released. As a result, a callback may call listen or unlisten
 * without deadlock, and a listener removed during an emit can still receive that event once.
 */
#include "window-layer/event_hub.hpp"

#include <algorithm>

namespace window_layer {

std::uint32_t EventHub::listen(std::string event, EventTarget target, std::string window, std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  std::uint32_t id = next_id_++;
  listeners_.push_back(EventListener{id, std::move(event), std::move(target), std::move(window), handler});
  return id;
}

void EventHub::unlisten(std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  // Both the id and the event name must match; ids are handed out once each, so at most one
  // listener goes.
  std::erase_if(listeners_, [&](const EventListener& l) { return l.id == id && l.event == event; });
}

void EventHub::forget_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const EventListener& l) { return l.window == window; });
}

bool EventHub::heard(std::string_view event) {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(listeners_, [&](const EventListener& l) { return l.event == event; });
}

void EventHub::emit(std::string_view event, const nlohmann::json& payload) {
  deliver_matching(event, payload, nullptr);
}

void EventHub::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) {
  std::string target(label);
  deliver_matching(event, payload, &target);
}

void EventHub::deliver_matching(std::string_view event, const nlohmann::json& payload, const std::string* label) {
  std::vector<EventListener> matching;
  {
    std::lock_guard lock(mutex_);
    for (const EventListener& listener : listeners_) {
      if (listener.event != event) continue;
      // emit passes no label, so every listener of the event is kept; emit_to keeps listeners that
      // target any window or exactly `label`.
      if (label && !listener.target.any && listener.target.label != *label) continue;
      matching.push_back(listener);
    }
  }
  for (const EventListener& listener : matching) {
    // Each message carries the listener's own id, so one page can tell apart several listeners for
    // the same event.
    nlohmann::json message = {{"event", listener.event}, {"id", listener.id}, {"payload", payload}};
    deliver_(listener, message);
  }
}

}  // namespace window_layer
