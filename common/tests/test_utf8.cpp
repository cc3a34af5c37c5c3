#include <gtest/gtest.h>

#include <string>

#include "common/utf8.hpp"

namespace {

TEST(Utf8, ValidityAcrossAsciiRunsAndSequenceBoundaries) {
  const std::string ascii16(16, 'a');
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {ascii16, true},
      {ascii16 + "\xE8\xB7\xAF" + ascii16, true},  // a three-byte character between two ASCII runs
      {"1234567\xF0\x9F\x98\x80", true},           // a four-byte character across the first word's end
      {ascii16 + "\x80", false},                   // a lone continuation byte after a run
      {"1234567\xE8\xB7", false},                  // cut short at the end
      {"12345678\xC0\xAF", false},                 // overlong form right after a whole word
      {"\xED\xA0\x80" + ascii16, false},           // a surrogate before a run
      {ascii16 + "\xF4\x90\x80\x80", false},       // beyond U+10FFFF
      {std::string("abc\0def", 7), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::text::is_valid_utf8(c.bytes), c.valid) << c.bytes;
  }
  EXPECT_EQ(common::text::to_valid_utf8(ascii16 + "\xE8\xB7" + "x"), ascii16 + "\xEF\xBF\xBDx");
}

}  // namespace
