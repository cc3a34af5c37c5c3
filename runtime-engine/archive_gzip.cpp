/*
 * Builds one gzip member in memory under two byte caps. write() charges the uncompressed cap,
 * updates the CRC-32 and length over the raw input, and deflates it raw. Every produced chunk
 * passes through emit(), which charges the compressed cap before appending to the buffer. The
 * fixed ten-byte header goes out on the first write or in finish(), whichever comes first.
 * finish() drains deflate, appends the trailer and moves the buffer out, so it ends the writer's
 * use.
 */
#include "runtime-engine/archive_gzip.hpp"

#include <array>
#include <stdexcept>

namespace runtime_engine::user_data {

namespace {

constexpr int level = 6;
constexpr std::array<char, 10> gzip_header = {'\x1f', '\x8b', '\x08', '\x00', '\x00',
                                               '\x00', '\x00', '\x00', '\x00', '\xff'};
constexpr std::size_t chunk = 64 * 1024;

std::string zlib_failure(const z_stream& stream, int code) {
  return stream.msg ? std::string(stream.msg) : "deflate failed with code " + std::to_string(code);
}

// Little-endian, as the gzip trailer stores both fields: 0x01020304 goes out as the bytes 04 03 02
// 01.
void put_le32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

CappedGzipWriter::CappedGzipWriter(std::uint64_t uncompressed_budget, std::uint64_t compressed_budget)
    : uncompressed_left_(uncompressed_budget), compressed_left_(compressed_budget) {
  // A raw deflate stream; the gzip header and trailer are written here so
  // that every header byte is fixed.
  if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // crc32 given a null buffer returns the checksum's starting value.
  crc_ = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
}

CappedGzipWriter::~CappedGzipWriter() { deflateEnd(&stream_); }

std::expected<void, std::string> CappedGzipWriter::emit(std::string_view compressed) {
  // The cap is checked before anything is appended, so a chunk that would cross it leaves the
  // buffer unchanged.
  if (compressed.size() > compressed_left_) return std::unexpected(std::string(archive_too_large));
  compressed_left_ -= compressed.size();
  out_.append(compressed);
  return {};
}

std::expected<void, std::string> CappedGzipWriter::deflate_into_buffer(int flush) {
  std::array<char, chunk> buffer;
  while (true) {
    stream_.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream_.avail_out = buffer.size();
    const int code = deflate(&stream_, flush);
    if (code == Z_STREAM_ERROR) return std::unexpected(zlib_failure(stream_, code));
    const std::size_t produced = buffer.size() - stream_.avail_out;
    if (produced > 0) {
      if (auto sent = emit({buffer.data(), produced}); !sent) return sent;
    }
    // Without Z_FINISH the loop stops once all input is taken and the last call left room in the
    // buffer, so deflate had nothing more to hand out. With Z_FINISH it repeats until deflate
    // reports the stream end.
    if (flush == Z_FINISH ? code == Z_STREAM_END : (stream_.avail_in == 0 && stream_.avail_out != 0)) return {};
  }
}

std::expected<void, std::string> CappedGzipWriter::write(std::string_view bytes) {
  if (bytes.size() > uncompressed_left_) return std::unexpected(std::string(archive_too_large));
  uncompressed_left_ -= bytes.size();
  // An empty buffer means nothing has been emitted yet, so the header goes in ahead of the first
  // deflated byte.
  if (out_.empty()) {
    if (auto sent = emit({gzip_header.data(), gzip_header.size()}); !sent) return sent;
  }
  while (!bytes.empty()) {
    // zlib counts input in 32-bit units.
    const auto piece = bytes.substr(0, std::size_t{1} << 30);
    // The CRC and the length are taken over the raw bytes, piece by piece, before the piece is
    // handed to deflate.
    crc_ = static_cast<std::uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(piece.data()), piece.size()));
    input_size_ += static_cast<std::uint32_t>(piece.size());
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream_.avail_in = static_cast<uInt>(piece.size());
    if (auto done = deflate_into_buffer(Z_NO_FLUSH); !done) return done;
    bytes.remove_prefix(piece.size());
  }
  return {};
}

std::expected<std::string, std::string> CappedGzipWriter::finish() {
  if (out_.empty()) {
    if (auto sent = emit({gzip_header.data(), gzip_header.size()}); !sent) return std::unexpected(sent.error());
  }
  // With no further input, Z_FINISH flushes what deflate still holds and closes the last block.
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  if (auto done = deflate_into_buffer(Z_FINISH); !done) return std::unexpected(done.error());
  std::string trailer;
  put_le32(trailer, crc_);
  put_le32(trailer, input_size_);
  if (auto sent = emit(trailer); !sent) return std::unexpected(sent.error());
  return std::move(out_);
}

}  // namespace runtime_engine::user_data
