/*
 * Builds and parses 512-byte tar header blocks. file_header writes a GNU-style header for a
 * regular file. When the name exceeds 100 bytes, it first writes a "././@LongLink" entry of type L
 * that carries the full name. parse_header verifies the checksum, reads the size and type, and
 * joins a POSIX ustar prefix onto the name. Both go through put_number and parse_number, which
 * handle octal text and the base-256 form marked by the high bit of the first byte.
 */
#include "runtime-engine/user-data/archive/tar.hpp"

#include <algorithm>
#include <cstring>

namespace runtime_engine::user_data::tar {

namespace {

constexpr std::size_t name_field = 100;
constexpr std::size_t prefix_offset = 345;
constexpr std::size_t prefix_field = 155;
constexpr std::string_view posix_magic{"ustar\0", 6};
constexpr std::string_view long_link_name = "././@LongLink";

// Writes `value` as zero-padded octal digits filling `width - 1` bytes and a
// NUL; a value too large for that is written in the GNU base-256 form.
void put_number(char* field, std::size_t width, std::uint64_t value) {
  // Example: width 12 gives 11 octal digits, which hold values below 2^33 (8 GiB). A 10 GiB size
  // therefore takes the base-256 path.
  const std::size_t digits = width - 1;
  // The digits * 3 >= 64 test keeps the shift defined; at 22 or more digits every 64-bit value
  // fits in octal.
  if (digits * 3 >= 64 || value < (std::uint64_t{1} << (digits * 3))) {
    for (std::size_t i = digits; i-- > 0;) {
      field[i] = static_cast<char>('0' + (value & 7));
      value >>= 3;
    }
    field[digits] = '\0';
    return;
  }
  std::memset(field, 0, width);
  field[0] = static_cast<char>(0x80);
  // Bytes are stored big-endian from the end of the field. field[0] holds only the 0x80 flag,
  // leaving width - 1 bytes for the value.
  for (std::size_t i = width; i-- > 1 && value != 0;) {
    field[i] = static_cast<char>(value & 0xff);
    value >>= 8;
  }
}

// The eight checksum bytes at offset 148 count as spaces, so the sum is the same whether the field
// is blank or filled. That lets one function both compute and verify it.
unsigned checksum_of(const Block& block) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < block_size; ++i) {
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
  }
  return sum;
}

Block header_block(std::string_view name, std::uint64_t mode, std::uint64_t size, std::uint64_t mtime, char type) {
  Block block{};
  // Names are cut at 100 bytes; file_header writes the full name in a preceding long-name entry. A
  // name of exactly 100 bytes fills the field with no NUL.
  std::memcpy(block.data(), name.data(), std::min(name.size(), name_field));
  put_number(&block[100], 8, mode);
  put_number(&block[108], 8, 0);  // uid
  put_number(&block[116], 8, 0);  // gid
  put_number(&block[124], 12, size);
  put_number(&block[136], 12, mtime);
  block[156] = type;
  std::memcpy(&block[257], "ustar  ", 8);  // GNU magic and version
  // The checksum field: six octal digits, NUL, space.
  put_number(&block[148], 7, checksum_of(block));
  block[155] = ' ';
  return block;
}

std::expected<std::uint64_t, std::string> parse_number(const char* field, std::size_t width) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(field);
  // In base-256 form, only exactly 0x80 is accepted as the first byte. The check before each shift
  // refuses a value that would not fit in 64 bits.
  if (bytes[0] & 0x80) {
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < width; ++i) {
      if (value >> 56) return std::unexpected(std::string("numeric field in archive header is too large"));
      value = (value << 8) | bytes[i];
    }
    if (bytes[0] != 0x80) return std::unexpected(std::string("numeric field in archive header is too large"));
    return value;
  }
  std::size_t i = 0;
  while (i < width && bytes[i] == ' ') ++i;
  std::uint64_t value = 0;
  bool any = false;
  for (; i < width && bytes[i] >= '0' && bytes[i] <= '7'; ++i) {
    // A non-zero value >> 61 means one more multiplication by 8 would overflow 64 bits.
    if (value >> 61) return std::unexpected(std::string("numeric field in archive header is too large"));
    value = value * 8 + (bytes[i] - '0');
    any = true;
  }
  for (; i < width; ++i) {
    if (bytes[i] != ' ' && bytes[i] != '\0') {
      return std::unexpected(std::string("numeric field in archive header is not an octal number"));
    }
  }
  if (!any) return std::uint64_t{0};
  return value;
}

}  // namespace

std::string file_header(std::string_view name, std::uint64_t size, std::uint64_t mtime_seconds) {
  std::string out;
  // Example: a 150-byte name gives a long-name header of size 151 (name plus NUL). It is followed
  // by the 150 name bytes and 1 + padding(151) = 362 zero bytes, exactly one block of content.
  if (name.size() > name_field) {
    const auto long_header = header_block(long_link_name, 0644, name.size() + 1, 0, long_name_type);
    out.append(long_header.data(), block_size);
    out.append(name);
    out.append(1 + padding(name.size() + 1), '\0');
  }
  const auto header = header_block(name, 0600, size, mtime_seconds, '0');
  out.append(header.data(), block_size);
  return out;
}

bool is_zero_block(const Block& block) {
  return std::all_of(block.begin(), block.end(), [](char c) { return c == '\0'; });
}

std::expected<Header, std::string> parse_header(const Block& block) {
  auto stored = parse_number(&block[148], 8);
  // A stored field that fails to parse is reported as a checksum mismatch too.
  if (!stored || *stored != checksum_of(block)) {
    return std::unexpected(std::string("archive header checksum mismatch"));
  }
  auto size = parse_number(&block[124], 12);
  if (!size) return std::unexpected(size.error());
  Header header;
  header.type = block[156];
  // The name stops at the first NUL, or after 100 bytes when the field is full.
  const auto* end = std::find(block.data(), block.data() + name_field, '\0');
  header.name.assign(block.data(), end);
  // A POSIX ustar header keeps the leading folders of a long name in its
  // prefix field (GNU headers use those bytes for other things).
  if (std::string_view(&block[257], posix_magic.size()) == posix_magic) {
    const char* prefix = &block[prefix_offset];
    const auto* prefix_end = std::find(prefix, prefix + prefix_field, '\0');
    if (prefix_end != prefix) header.name = std::string(prefix, prefix_end) + "/" + header.name;
  }
  header.size = *size;
  return header;
}

}  // namespace runtime_engine::user_data::tar
