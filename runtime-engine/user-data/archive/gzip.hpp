// The writer chain of a profile archive below the tar framing: a cap on the
// uncompressed stream, a gzip member (deflate level 6, fixed header: no name,
// time 0, extra flags 0, operating system 255), a cap on the compressed
// bytes, and the in-memory buffer they end in.
//
// The stream is cut into blocks of a fixed size that are compressed side by
// side, each primed with the 32 KiB before it and ended on a byte boundary,
// so the bytes depend only on the input, never on the number of threads.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <future>
#include <string>
#include <string_view>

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
  // Hands the filled block to a worker; collects finished blocks beyond the
  // number allowed in flight.
  std::expected<void, std::string> submit(bool last);
  std::expected<void, std::string> collect_oldest();
  std::expected<void, std::string> emit(std::string_view compressed);

  std::uint64_t uncompressed_left_;
  std::uint64_t compressed_left_;
  std::uint32_t crc_;
  std::uint32_t input_size_ = 0;  // modulo 2^32, as the trailer stores it
  std::string block_;             // input not yet handed to a worker
  std::string dictionary_;        // the last 32 KiB handed over
  std::deque<std::future<std::string>> in_flight_;
  std::string out_;
};

}  // namespace runtime_engine::user_data
