#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace common::text {

namespace {

// The sequence starting at `i`: its length when it is well-formed, otherwise
// zero with `skip` set to the length of its longest well-formed prefix (at
// least 1), which one replacement character stands for.
std::size_t sequence_at(std::string_view bytes, std::size_t i, std::size_t& skip) {
  const std::size_t n = bytes.size();
  unsigned char c = static_cast<unsigned char>(bytes[i]);
  skip = 1;
  if (c < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= n) return 0;
    unsigned char next = static_cast<unsigned char>(bytes[i + k]);
    unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    if (next < lo || next > hi) return 0;
    skip = k + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t skip = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, the common case, eight bytes at a time.
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i == bytes.size()) break;
    std::size_t length = sequence_at(bytes, i, skip);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t skip = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = sequence_at(bytes, i, skip);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      i += skip;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace common::text
