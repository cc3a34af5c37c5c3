// Shared state objects, registered once at start-up and looked up by type.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace window_layer {

class StateRegistry {
 public:
  // Registers `state`; a second object of the same type is refused (false).
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    std::lock_guard lock(mutex_);
    return states_.emplace(std::type_index(typeid(T)), std::move(state)).second;
  }

  // The registered object of type T, or null.
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // The registered object of type T; a missing one is a programming error.
  template <class T>
  T& get() const {
    auto state = try_get<T>();
    if (!state) throw std::logic_error(std::string("state not managed: ") + typeid(T).name());
    return *state;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace window_layer
