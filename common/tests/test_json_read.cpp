/*
 * Checks the wording of reader messages. describe names a value's kind and prints its number, and
 * format_float text reads back as the same double. read_u16 and read_u64 tell out-of-range values
 * from wrong types, unknown_variant lists the allowed texts, and parse_text returns refusals as
 * error strings.
 */
#include <gtest/gtest.h>

#include "common/json/json_read.hpp"

namespace {

using common::json::Json;

TEST(JsonDescribe, DescribesEveryKindOfValue) {
  struct Case {
    const char* json;
    const char* description;
  };
  // 18446744073709551616 is past the u64 range, so it is described as floating point. In these
  // cases a float always prints with a fractional part and no exponent, as 1e20 and 1e-7 show.
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"5", "integer `5`"},
      {"-1", "integer `-1`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1.5", "floating point `1.5`"},
      {"4.0", "floating point `4.0`"},
      {"1e20", "floating point `100000000000000000000.0`"},
      {"18446744073709551616", "floating point `18446744073709551616.0`"},
      {"0.1", "floating point `0.1`"},
      {"1e-7", "floating point `0.0000001`"},
      {"\"a\\\"b\\n\"", "string \"a\\\"b\\n\""},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::json::describe(Json::parse(c.json)), c.description) << c.json;
  }
}

TEST(JsonDescribe, FloatTextReadsBackAsTheSameNumber) {
  for (double v : {4.0, 1e20, 0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308}) {
    // The list includes the smallest subnormal and the largest finite double, so the text must
    // keep full precision at both ends.
    EXPECT_EQ(std::strtod(common::json::format_float(v).c_str(), nullptr), v);
  }
}

TEST(JsonRead, NumbersAtTheirLimits) {
  struct Case {
    const char* json;
    bool wide;          // u64 rather than u16
    const char* error;  // empty: accepted
  };
  // A negative or too-large integer gives "invalid value". A float or string gives "invalid type",
  // and so does an integer past u64, because it has already become floating point.
  const Case cases[] = {
      {"0", false, ""},
      {"65535", false, ""},
      {"65536", false, "invalid value: integer `65536`, expected u16"},
      {"70000", false, "invalid value: integer `70000`, expected u16"},
      {"-1", false, "invalid value: integer `-1`, expected u16"},
      {"8080.5", false, "invalid type: floating point `8080.5`, expected u16"},
      {"\"80\"", false, "invalid type: string \"80\", expected u16"},
      {"18446744073709551615", true, ""},
      {"18446744073709551616", true, "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {"-1", true, "invalid value: integer `-1`, expected u64"},
      {"1e3", true, "invalid type: floating point `1000.0`, expected u64"},
      {"null", true, "invalid type: null, expected u64"},
  };
  for (const auto& c : cases) {
    auto value = Json::parse(c.json);
    // The read is repeated on failure only to take its error text.
    std::string error = c.wide ? (common::json::read_u64(value) ? "" : common::json::read_u64(value).error())
                               : (common::json::read_u16(value) ? "" : common::json::read_u16(value).error());
    EXPECT_EQ(error, c.error) << c.json;
  }
}

TEST(JsonRead, UnknownVariantListsTheAllowedTexts) {
  constexpr std::string_view two[] = {"a", "b"};
  constexpr std::string_view three[] = {"a", "b", "c"};
  // With two allowed texts the message joins them with "or", and with three it lists them after
  // "one of".
  EXPECT_EQ(common::json::unknown_variant("x", two), "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(common::json::unknown_variant("x", three), "unknown variant `x`, expected one of `a`, `b`, `c`");
}

}  // namespace

namespace common::json {
namespace {

// Text from outside (a cookie snapshot, a recording file) that the reader
// refuses: each gives a text, none throws.
TEST(JsonParseText, RefusalsAreTextsNotExceptions) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // The empty text keeps the library's full message with line and column. Overflowing numbers give
  // only the number's text.
  const Case cases[] = {
      {"",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 "
       "column 1"},
      {"[1e999]", "number overflow parsing '1e999'"},
      {"{\"cookies\":[4863e856]}", "number overflow parsing '4863e856'"},
      {"-1e400", "number overflow parsing '-1e400'"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_text(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
  // 1e308 is still within the double range, so it parses where 1e999 overflows.
  EXPECT_EQ(parse_text("[1e308]")->at(0).get<double>(), 1e308);
}

}  // namespace
}  // namespace common::json
