// The writer chain of a profile archive below the tar framing: a cap on the
// uncompressed stream, a gzip member (deflate level 6, fixed header: no name,
// time 0, extra flags 0, operating system 255), a cap on the compressed
// bytes, and the in-memory buffer they end in.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <zlib.h>

namespace runtime_engine::user_data {

// The text of a write that would cross either cap.
inline constexpr std::string_view archive_too_large = "浏览器数据压缩包超过大小限制";

class CappedGzipWriter {
 public:
  CappedGzipWriter(std::uint64_t uncompressed_budget, std::uint64_t compressed_budget);
  ~CappedGzipWriter();
  CappedGzipWriter(const CappedGzipWriter&) = delete;
  CappedGzipWriter& operator=(const CappedGzipWriter&) = delete;

  // Compresses `bytes`; a write longer than the uncompressed budget left
  // fails and writes nothing.
  std::expected<void, std::string> write(std::string_view bytes);

  // Ends the member and hands over the archive bytes.
  std::expected<std::string, std::string> finish();

 private:
  std::expected<void, std::string> deflate_into_buffer(int flush);
  std::expected<void, std::string> emit(std::string_view compressed);

  z_stream stream_{};
  std::uint64_t uncompressed_left_;
  std::uint64_t compressed_left_;
  std::uint32_t crc_ = 0;
  std::uint32_t input_size_ = 0;  // modulo 2^32, as the trailer stores it
  std::string out_;
};

}  // namespace runtime_engine::user_data
