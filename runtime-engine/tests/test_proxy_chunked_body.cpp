// Where a chunked request body ends, whichever way its bytes are split
// between reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime-engine/proxy/chunked_body.hpp"

namespace {

using runtime_engine::proxy::ChunkedBodyEnd;

// The body's length when the bytes come in pieces of `piece` bytes: none
// while no end was found, or once they broke the framing.
std::optional<std::size_t> end_in_pieces(std::string_view bytes, std::size_t piece, bool& broken) {
  ChunkedBodyEnd chunks;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const auto part = bytes.substr(at, piece);
    if (auto end = chunks.feed(part)) {
      EXPECT_EQ(chunks.feed("more"), 0u) << "nothing after the end belongs to the body";
      broken = chunks.broken();
      return at + *end;
    }
  }
  broken = chunks.broken();
  return std::nullopt;
}

TEST(ChunkedBodyEnd, FindsTheEndWhateverTheReads) {
  const std::string next = "GET /next HTTP/1.1\r\nHost: h\r\n\r\n";
  struct Case {
    const char* name;
    std::string body;  // the request behind it follows
    bool ends;
    bool broken;
  };
  const Case cases[] = {
      {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", true, false},
      {"extensions", "5;name=\"v\" \r\nhello\r\n0;last\r\n\r\n", true, false},
      {"a trailer section", "5\r\nhello\r\n0\r\nX-Sum: 1\r\nX-Two: 2\r\n\r\n", true, false},
      {"upper-case size and several zeros", "A\r\n0123456789\r\n000\r\n\r\n", true, false},
      {"data that looks like the last chunk", "7\r\n0\r\n\r\n\r\n\r\n0\r\n\r\n", true, false},
      {"white space around extensions and a quoted value with a quote and a semicolon",
       "5 ; a = b\t;c;d=\"x\\\";y\"\r\nhello\r\n0\r\n\r\n", true, false},
      {"a body still coming", "5\r\nhello\r\n0\r\n", false, false},
      {"a size that is no number", "x\r\nhello\r\n0\r\n\r\n", false, true},
      {"data longer than its size", "5\r\nhello!\r\n0\r\n\r\n", false, true},
      {"a size beyond 64 bits", "10000000000000000\r\n", false, true},
      {"CR without LF after the last chunk", "0\r\n\rX", false, true},
      // Framing another reader may take otherwise: never taken as the end.
      {"a size written 0x10", "0x10\r\n0123456789abcdef\r\n0\r\n\r\n", false, true},
      {"an extension without a name", "5;=v\r\nhello\r\n0\r\n\r\n", false, true},
      {"a control byte in an extension", "5;a=\x01\r\nhello\r\n0\r\n\r\n", false, true},
      {"a quoted value open at the line end", "5;a=\"v\r\nhello\r\n0\r\n\r\n", false, true},
      {"a size line ended by LF alone", "5\nhello\r\n0\r\n\r\n", false, true},
      {"a size line ended by CR alone", "0\r\r\n\r\n", false, true},
      {"chunk data followed by LF alone", "5\r\nhello\n0\r\n\r\n", false, true},
      {"a trailer line ended by LF alone", "0\r\nX-Sum: 1\n\r\n", false, true},
      {"a last chunk ended by LF alone", "0\r\n\n", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.body + (c.ends ? next : "");
    for (std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{3}}) {
      bool broken = false;
      const auto end = end_in_pieces(bytes, piece, broken);
      EXPECT_EQ(end, c.ends ? std::optional(c.body.size()) : std::nullopt) << "pieces of " << piece;
      EXPECT_EQ(broken, c.broken) << "pieces of " << piece;
    }
  }
}

}  // namespace
