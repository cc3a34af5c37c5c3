#include <gtest/gtest.h>

#include <string>

#include "common/json/json_fast.hpp"
#include "common/json/json_limits.hpp"
#include "common/json/strict_json.hpp"

namespace {

using common::json::kMaxJsonDepth;
using common::json::parse_limited;
using common::json::within_nesting_limit;

std::string nested(std::size_t depth, std::string_view inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
  text += inner.empty() ? "0" : inner;
  for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
  return text;
}

// `inner` inside `depth` arrays.
std::string arrays(std::size_t depth, std::string_view inner) {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The depth is the nesting of arrays and objects outside strings; both
// readers of outside JSON refuse what the measure refuses (malformed texts
// are measured too, and refused by the readers anyway).
TEST(JsonLimits, NestingIsMeasuredOutsideStrings) {
  struct Case {
    const char* name;
    std::string text;
    bool within;
    bool parses;
  };
  const Case cases[] = {
      {"at the limit", nested(kMaxJsonDepth), true, true},
      {"one past the limit", nested(kMaxJsonDepth + 1), false, false},
      {"far past the limit", std::string(90'000, '['), false, false},
      {"brackets inside a string", nested(kMaxJsonDepth, "\"" + std::string(100, '[') + "\""), true, true},
      {"escaped quote keeps the string open", arrays(kMaxJsonDepth, R"("\"[")"), true, true},
      {"escaped backslash ends the string", arrays(kMaxJsonDepth, R"("\\",[0])"), false, false},
      {"siblings do not add up", "[" + nested(kMaxJsonDepth - 1) + "," + nested(kMaxJsonDepth - 1) + "]", true, true},
      {"stray closing brackets", "]]]]" + nested(kMaxJsonDepth), true, false},
      {"unterminated string", "[\"[[[", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(within_nesting_limit(c.text), c.within);
    EXPECT_EQ(parse_limited(c.text).has_value(), c.parses);
    EXPECT_EQ(common::json::parse_fast(c.text).has_value(), c.parses);
  }
}

TEST(JsonLimits, NumbersBeyondTheDoubleRangeAreMalformed) {
  for (const char* text : {"1e400", "[-1e400]", "{\"n\":1E999}"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_limited(text));
    EXPECT_FALSE(common::json::parse_fast(text));
  }
  // Below the range a number rounds to zero; at its edge it stays.
  EXPECT_EQ(common::json::parse_fast("1e-400")->get<double>(), 0.0);
  EXPECT_EQ(common::json::parse_fast("1.7976931348623157e308")->get<double>(), 1.7976931348623157e308);
  // Exponents longer than any counter still give a value when it is zero.
  for (const char* text : {"1e99999999999999999999", "[0.5E+400678901234567890]"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_limited(text));
    EXPECT_FALSE(common::json::parse_fast(text));
  }
  for (const char* text : {"1e-400678901234567890", "[12345e-99999999999999999999]", "0e99999999999999999999"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(parse_limited(text));
    const auto fast = common::json::parse_fast(text);
    ASSERT_TRUE(fast) << fast.error();
    EXPECT_EQ(*fast, *parse_limited(text));
  }
}

// A NUL byte is no JSON anywhere, also where nlohmann would take it for the
// end of the text and ignore the rest.
TEST(JsonLimits, NulBytesAreMalformedWherever) {
  using namespace std::string_literals;
  for (const std::string& text : {"[1]\0"s, "655\0 36"s, "{\"a\":1}\0{\"b\":2}"s, "\"a\0\""s, "\0"s}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_FALSE(parse_limited(text));
    EXPECT_FALSE(common::json::parse_fast(text));
    EXPECT_FALSE(common::json::parse_strict(text));
  }
}

}  // namespace
