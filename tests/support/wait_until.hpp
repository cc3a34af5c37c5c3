// The one way a C++ test waits for something to happen: it asks again until
// the answer is true or the time limit passes, never sleeping a fixed time in
// place of the condition.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

// Calls `condition()` every `step` until it gives true or `limit` has passed
// (it is asked once more then); whether it gave true.
template <class Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(5),
                std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const bool past = std::chrono::steady_clock::now() >= deadline;
    if (condition()) return true;
    if (past) return false;
    std::this_thread::sleep_for(step);
  }
}

}  // namespace test_support
