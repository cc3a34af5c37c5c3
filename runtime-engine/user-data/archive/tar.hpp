// The tar framing of profile archives: GNU headers for regular files, the
// "L" long-name entry for names longer than the 100-byte name field, and the
// parsing of headers when an archive is unpacked.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace runtime_engine::user_data::tar {

inline constexpr std::size_t block_size = 512;
using Block = std::array<char, block_size>;

// Bytes of zero fill after `size` bytes of content.
inline std::size_t padding(std::uint64_t size) { return (block_size - size % block_size) % block_size; }

// The header bytes of one regular file: a long-name entry first when the name
// does not fit, then the file's own header (mode 0600, ids 0, empty user and
// group names, type "0").
std::string file_header(std::string_view name, std::uint64_t size, std::uint64_t mtime_seconds);

// What a header block says about its entry.
struct Header {
  char type = 0;
  std::string name;  // the name field (up to 100 bytes, without NUL), after a POSIX header's prefix and "/"
  std::uint64_t size = 0;
};

// True when every byte of the block is zero (an end-of-archive marker).
bool is_zero_block(const Block& block);

// Parses one header block; a bad checksum or a malformed number is an error
// text. The name of a POSIX ustar header is its prefix field, "/" and its
// name field when the prefix is not empty.
std::expected<Header, std::string> parse_header(const Block& block);

// True for the regular-file types "0" and the old NUL type.
inline bool is_regular(char type) { return type == '0' || type == '\0'; }
inline constexpr char long_name_type = 'L';

}  // namespace runtime_engine::user_data::tar
