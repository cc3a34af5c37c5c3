// Calls that come before their handler exists wait here, in the order they
// came, and are handed to it once it is there; later calls go straight to it.
// Used from one thread only.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace shell {

template <typename Call>
class HeldCalls {
 public:
  using Handler = std::function<void(Call)>;

  void submit(Call call) {
    if (handler_) {
      handler_(std::move(call));
    } else {
      held_.push_back(std::move(call));
    }
  }

  // Hands every held call to `handler`, oldest first, and keeps it for the
  // calls that come later.
  void open(Handler handler) {
    handler_ = std::move(handler);
    for (Call& call : std::exchange(held_, {})) handler_(std::move(call));
  }

 private:
  Handler handler_;
  std::vector<Call> held_;
};

}  // namespace shell
