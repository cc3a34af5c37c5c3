/*
 * Checks that HeldCalls keeps calls submitted before a handler exists, delivers them in submission
 * order once `open` installs one, and passes later submissions straight to that handler.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/desktop/shell/lib/held_calls.hpp"

namespace {

TEST(HeldCalls, CallsBeforeTheHandlerReachItInOrderOnceItIsThereAndLaterOnesAtOnce) {
  shell::HeldCalls<std::string> calls;
  std::vector<std::string> handled;
  calls.submit("first");
  calls.submit("second");
  EXPECT_TRUE(handled.empty());

  calls.open([&handled](std::string call) { handled.push_back(std::move(call)); });
  EXPECT_EQ(handled, (std::vector<std::string>{"first", "second"}));

  calls.submit("third");
  EXPECT_EQ(handled, (std::vector<std::string>{"first", "second", "third"}));
}

}  // namespace
