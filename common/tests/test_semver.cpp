#include <gtest/gtest.h>

#include "common/semver.hpp"

namespace {

using common::semver::compare;
using common::semver::parse;

TEST(Semver, PrecedenceFollowsTheSemverRules) {
  // Each version is below the next one.
  const char* ordered[] = {"0.1.24-alpha",  "0.1.24-alpha.1", "0.1.24-alpha.beta",
                           "0.1.24-beta.2", "0.1.24-beta.11", "0.1.24-rc.1",
                           "0.1.24",        "0.1.25",         "0.2.0",
                           "1.0.0",         "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto lower = parse(ordered[i]);
    auto higher = parse(ordered[i + 1]);
    ASSERT_TRUE(lower && higher) << ordered[i];
    EXPECT_EQ(compare(*lower, *higher), std::strong_ordering::less) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_EQ(compare(*higher, *lower), std::strong_ordering::greater) << ordered[i + 1];
  }
  EXPECT_EQ(compare(*parse("1.2.3+build.5"), *parse("1.2.3")), std::strong_ordering::equal);
}

TEST(Semver, MalformedVersionsAreRefused) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
                           "v1.2.3", "1.2.x", " 1.2.3", "1.2.3-ä"}) {
    auto version = parse(text);
    ASSERT_FALSE(version) << text;
    EXPECT_EQ(version.error(), std::string("invalid semantic version: ") + text);
  }
}

}  // namespace
