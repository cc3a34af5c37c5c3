#include <gtest/gtest.h>

#include "window-layer/window_page.hpp"

namespace window_layer {
namespace {

TEST(WindowPage, OnlyThePageShownNowIsKnown) {
  WindowPage window;
  EXPECT_EQ(window.shown("a"), nullptr);  // nothing announced yet
  EXPECT_FALSE(window.began("a"));
  auto first = window.shown("a");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->shown());
  EXPECT_EQ(window.shown(""), nullptr);
  EXPECT_FALSE(window.began("a"));  // the same page again changes nothing
  EXPECT_EQ(window.shown("a"), first);

  // Another document was committed: the first page ends before the next announces itself.
  EXPECT_TRUE(window.replaced());
  EXPECT_FALSE(first->shown());
  EXPECT_EQ(window.shown("a"), nullptr);
  EXPECT_FALSE(window.replaced());
  EXPECT_FALSE(window.began("b"));
  auto second = window.shown("b");
  ASSERT_NE(second, nullptr);

  // A page that announces itself with nothing committed before still ends the one shown.
  EXPECT_TRUE(window.began("c"));
  EXPECT_FALSE(second->shown());
  EXPECT_EQ(window.shown("b"), nullptr);
  EXPECT_EQ(window.shown("a"), nullptr);
  ASSERT_NE(window.shown("c"), nullptr);
}

}  // namespace
}  // namespace window_layer
