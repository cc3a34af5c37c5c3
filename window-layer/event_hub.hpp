// Listeners that pages registered for named events, and the delivery of an
// event to each of them. Thread-safe: the shell emits from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace window_layer {

// Which windows a listener hears: every window, or the one with `label`.
struct EventTarget {
  bool any = true;
  std::string label;
};

struct EventListener {
  std::uint32_t id = 0;
  std::string event;
  EventTarget target;
  std::string window;         // the window whose page registered it
  std::uint64_t handler = 0;  // the page's callback number
};

class EventHub {
 public:
  // Hands one event to the page of `listener.window`: {event, id, payload}.
  using Delivery = std::function<void(const EventListener& listener, const nlohmann::json& message)>;

  explicit EventHub(Delivery deliver) : deliver_(std::move(deliver)) {}

  // Registers a listener; the result is its event id.
  std::uint32_t listen(std::string event, EventTarget target, std::string window, std::uint64_t handler);
  // Removes the listener `id` of `event`; an unknown one is ignored.
  void unlisten(std::string_view event, std::uint32_t id);
  // Removes every listener the page of `window` registered (the page is gone).
  void forget_window(std::string_view window);
  // Whether any page listens for `event`.
  bool heard(std::string_view event);
  // Delivers `payload` to every listener of `event` (all windows).
  void emit(std::string_view event, const nlohmann::json& payload);
  // Delivers only to listeners that hear the window `label`.
  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload);

 private:
  void deliver_matching(std::string_view event, const nlohmann::json& payload, const std::string* label);

  Delivery deliver_;
  std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::vector<EventListener> listeners_;
};

}  // namespace window_layer
