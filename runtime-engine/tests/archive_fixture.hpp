// Helpers for archive tests: profile folders on disk, hand-made tar.gz
// archives (including malformed ones), and reading an archive back.
#pragma once

#include <sys/stat.h>
#include <zlib.h>

#include <fmt/format.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime-engine/user-data/archive/gzip.hpp"
#include "runtime-engine/user-data/archive/tar.hpp"

namespace test {

namespace fs = std::filesystem;
namespace tar = runtime_engine::user_data::tar;

// Creates any missing parent folders first and truncates an existing file, so tests can write deep
// paths in one call.
inline void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Reads in binary mode so that NUL bytes and line endings stay exactly as stored; a file that
// cannot be opened yields an empty string.
inline std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every entry below `root`: relative path to content ("<dir>" for folders,
// "-> target" for links).
inline std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  // symlink_status makes a dangling link at `root` count as existing; a root that is absent gives
  // an empty map instead of an iterator error.
  if (!fs::exists(fs::symlink_status(root))) return out;
  // The iterator does not follow symbolic links by default, so a link to a folder is recorded as
  // "-> target" and its contents are not walked.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto relative = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink()) {
      out[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[relative] = "<dir>";
    } else {
      out[relative] = read_whole(it->path());
    }
  }
  return out;
}

// One hand-made tar entry.
struct RawEntry {
  std::string name;
  std::string data;
  // The tar type flag written into the header; '0' is a regular file.
  char type = '0';
  // A non-negative value puts a size in the header that differs from `data`, so tests can build
  // entries whose header lies about the stored bytes.
  std::int64_t declared_size = -1;  // the data's length unless set
};

inline std::string raw_tar(const std::vector<RawEntry>& entries, bool end_marker = true) {
  std::string out;
  for (const auto& entry : entries) {
    // The header takes the declared size, but the data and its padding further down use the real
    // length, so a mismatch yields a misaligned archive.
    const auto size = entry.declared_size < 0 ? entry.data.size() : static_cast<std::uint64_t>(entry.declared_size);
    std::string header = tar::file_header(entry.name, size, 0);
    // Patch the type of the file's own header (the last block) and fix its checksum.
    auto* block = header.data() + header.size() - tar::block_size;
    // In the ustar layout the type flag sits at offset 156 and the checksum field spans offsets
    // 148 to 155.
    block[156] = entry.type;
    // The checksum is computed with its own field read as eight spaces, so the field is blanked
    // before the bytes are summed.
    std::fill(block + 148, block + 156, ' ');
    unsigned sum = 0;
    for (std::size_t i = 0; i < tar::block_size; ++i) sum += static_cast<unsigned char>(block[i]);
    // Six octal digits followed by the NUL that snprintf writes at offset 154; the largest
    // possible sum, 512 × 255 = 130560, stays below 8^6 = 262144, so six digits always suffice.
    std::snprintf(block + 148, 8, "%06o", sum);
    block[155] = ' ';
    out += header;
    out += entry.data;
    out.append(tar::padding(entry.data.size()), '\0');
  }
  // With `end_marker` false the two zero blocks that close an archive are left out, which gives a
  // truncated archive.
  if (end_marker) out.append(2 * tar::block_size, '\0');
  return out;
}

// A gzip member holding `bytes` followed by `zeros` zero bytes, compressed
// fast (for streams far larger than any archive).
inline std::string gzip(const std::string& bytes, std::uint64_t zeros = 0) {
  z_stream stream{};
  // Level 1 favours speed; window bits 15 + 16 make zlib write a gzip wrapper instead of a raw
  // zlib stream.
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  std::string out;
  std::vector<char> buffer(1 << 20);
  const std::string zero_block(1 << 20, '\0');
  auto feed = [&](const char* data, std::size_t size, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    // Deflate is called again while the 1 MiB output buffer comes back full (more output may be
    // pending), or while finishing with input still unread.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in != 0));
  };
  feed(bytes.data(), bytes.size(), Z_NO_FLUSH);
  // Zeros are fed in pieces of at most 1 MiB, so a stream of many gigabytes never needs a buffer
  // of that size.
  while (zeros > 0) {
    const auto piece = std::min<std::uint64_t>(zeros, zero_block.size());
    feed(zero_block.data(), piece, Z_NO_FLUSH);
    zeros -= piece;
  }
  // Z_FINISH flushes what is left and writes the gzip trailer; without it the member would be
  // incomplete.
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&stream);
  return out;
}

inline std::string gunzip(const std::string& bytes) {
  z_stream stream{};
  // 15 + 16 accepts only a gzip wrapper, so raw or zlib-wrapped input fails.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) throw std::runtime_error("zlib");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  std::vector<char> buffer(1 << 16);
  int code = Z_OK;
  // Inflate stops at the end of the first member, so any bytes after it are ignored; truncated
  // input ends with a code other than Z_STREAM_END and throws.
  while (code == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    code = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer.data(), buffer.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  if (code != Z_STREAM_END) throw std::runtime_error("not a complete gzip member");
  return out;
}

}  // namespace test
