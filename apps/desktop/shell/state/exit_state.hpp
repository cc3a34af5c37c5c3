// Set once the exit has been approved; starts of browsers are refused after.
#pragma once

#include <atomic>

namespace shell {

struct ExitState {
  std::atomic<bool> approved{false};
};

}  // namespace shell
