/*
 * Checks that parse_fast and write_compact_fast give the same values and the same bytes as
 * nlohmann's json::parse and common::json::write_compact. The texts cover duplicate keys, integer
 * and float edges, escapes, a long string and nesting. Each accepted text is parsed by both
 * readers, the values are compared, and then both writers' outputs are compared. A second test
 * requires every malformed or over-deep text to be refused with an error that gives a byte
 * position.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/json/json_fast.hpp"
#include "common/json/json_write.hpp"

namespace {

using common::json::parse_fast;
using common::json::write_compact_fast;
using nlohmann::json;

// Whatever nlohmann reads and writes, the fast pair reads and writes the same.
TEST(JsonFast, AgreesWithTheLibraryOnValuesAndBytes) {
  // The integer row sits on both sides of the signed and unsigned 64-bit bounds, so the two
  // readers must agree at each bound.
  const std::string texts[] = {
      R"({"b":1,"a":{"d":1e3,"c":[true,false,null]},"b":3})",
      R"([0,-0,-1,9223372036854775807,-9223372036854775808,18446744073709551615,18446744073709551616,-9223372036854775809])",
      R"([0.1,1.5e-7,1E+2,123456789012345678901234567890,2.2250738585072014e-308,0.30000000000000004])",
      R"(  "tab\t quote\" backslash\\ slash\/ ctl\u0001\u001f del\u007f é \ud83d\ude00"  )",
      R"({"":"","\n":{"\u0000":1}})",
      "\"" + std::string(70'000, 'x') + "\"",
      "[[[[[]]]]]",
  };
  for (const auto& text : texts) {
    // The trace is cut to 80 bytes so the 70,000-byte string does not flood a failure message.
    SCOPED_TRACE(text.substr(0, 80));
    auto fast = parse_fast(text);
    // ASSERT returns from the whole test, so the texts after a refused one are not checked.
    ASSERT_TRUE(fast) << fast.error();
    const json expected = json::parse(text);
    EXPECT_EQ(*fast, expected);
    EXPECT_EQ(write_compact_fast(*fast), common::json::write_compact(expected));
  }
  // Strings that are not UTF-8 (built in code) are written as the library writes them.
  const json broken = {{"k", std::string("a\xff"
                                         "b")}};
  EXPECT_EQ(write_compact_fast(broken), common::json::write_compact(broken));
}

TEST(JsonFast, RefusesWhatIsNotExactlyOneJsonText) {
  const std::string refused[] = {"",
                                 " ",
                                 "{} x",
                                 "{}{}",
                                 "\"\xff\"",
                                 "[1,]",
                                 "{\"a\":1,}",
                                 "// c\n{}",
                                 "01",
                                 "nul",
                                 std::string(4097, '[') + std::string(4097, ']')};
  for (const auto& text : refused) {
    SCOPED_TRACE(text.substr(0, 20));
    auto parsed = parse_fast(text);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find(" at byte "), std::string::npos) << parsed.error();
  }
  // 4096 levels parse while 4097 are refused above, which pins the depth limit at exactly 4096.
  EXPECT_TRUE(parse_fast(std::string(4096, '[') + std::string(4096, ']')));
}

}  // namespace
