// The steps of a profile restore and of the recovery of an interrupted one,
// announced by name as they are reached. The program announces them to no one;
// the test harness uses them to end itself at a chosen step.
#pragma once

#include <functional>
#include <string_view>

namespace runtime_engine::user_data {

using RestoreSteps = std::function<void(std::string_view step)>;

inline void reached(const RestoreSteps& steps, std::string_view step) {
  if (steps) steps(step);
}

}  // namespace runtime_engine::user_data
