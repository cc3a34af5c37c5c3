/*
 * Builds one gzip member in memory from writes of any size. write checks the uncompressed cap,
 * updates the CRC-32 and length, and fills 256 KiB blocks. submit hands each full block to
 * std::async along with the 32 KiB before it. collect_oldest takes results strictly in submission
 * order, and emit appends them to out_ against the compressed cap. finish submits the final,
 * possibly short or empty, block, drains every job and appends the trailer. The header is emitted
 * just before the first block is handed over.
 */
#include "runtime-engine/user-data/archive/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <thread>

namespace runtime_engine::user_data {

namespace {

constexpr int level = 6;
constexpr std::size_t block_size = 256 * 1024;
constexpr std::size_t window = 32 * 1024;
constexpr std::array<char, 10> gzip_header = {'\x1f', '\x8b', '\x08', '\x00', '\x00',
                                              '\x00', '\x00', '\x00', '\x00', '\xff'};

// This allows 4 to 16 blocks in flight. For example, 12 hardware threads gives min(8,12)=8, so 16
// blocks. An unknown count of 0 gives max(2,0)=2, so 4 blocks.
std::size_t max_in_flight() { return 2 * std::max(2u, std::min(8u, std::thread::hardware_concurrency())); }

// Little-endian, as the gzip trailer stores its two fields.
void put_le32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// One block as raw deflate, primed with the data before it. A middle block
// ends with a sync flush (byte-aligned, not final); the last one finishes the
// deflate stream.
std::string compress_block(const std::string& input, const std::string& dictionary, bool last) {
  z_stream stream{};
  // Window bits of -15 select raw deflate with no zlib wrapper, because the writer supplies the
  // gzip header and trailer itself.
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  if (!dictionary.empty()) {
    deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                         static_cast<uInt>(dictionary.size()));
  }
  // The buffer starts at deflateBound plus 64 bytes and doubles when deflate runs out of room.
  // Doubling keeps the bytes already produced.
  std::string out(deflateBound(&stream, input.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  std::size_t produced = 0;
  while (true) {
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    const int code = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    produced = out.size() - stream.avail_out;
    if (code == Z_STREAM_ERROR) {
      deflateEnd(&stream);
      throw std::runtime_error("deflate failed");
    }
    // A middle block is complete only when all input is consumed and output space remains, since a
    // completely full buffer may still hold back flush output.
    const bool done = last ? code == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out != 0;
    if (done) break;
    out.resize(out.size() * 2);
  }
  deflateEnd(&stream);
  out.resize(produced);
  return out;
}

}  // namespace

CappedGzipWriter::CappedGzipWriter(std::uint64_t uncompressed_budget, std::uint64_t compressed_budget)
    : uncompressed_left_(uncompressed_budget),
      compressed_left_(compressed_budget),
      crc_(static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0))) {
  block_.reserve(block_size);
}

// Outstanding block jobs are waited on before their futures are destroyed.
CappedGzipWriter::~CappedGzipWriter() {
  for (auto& job : in_flight_) job.wait();
}

std::expected<void, std::string> CappedGzipWriter::emit(std::string_view compressed) {
  // Output that would cross the compressed cap fails without appending anything. The 10-byte
  // header counts against the cap too.
  if (compressed.size() > compressed_left_) return std::unexpected(std::string(archive_too_large));
  compressed_left_ -= compressed.size();
  out_.append(compressed);
  return {};
}

std::expected<void, std::string> CappedGzipWriter::collect_oldest() {
  std::string compressed;
  try {
    // get rethrows a failure from compress_block. The future is popped on both paths, so a
    // consumed future never stays in the queue.
    compressed = in_flight_.front().get();
  } catch (const std::exception& failure) {
    in_flight_.pop_front();
    return std::unexpected(std::string(failure.what()));
  }
  in_flight_.pop_front();
  return emit(compressed);
}

std::expected<void, std::string> CappedGzipWriter::submit(bool last) {
  // Nothing emitted and nothing in flight means this is the first block, so the header goes out
  // first.
  if (out_.empty() && in_flight_.empty()) {
    if (auto sent = emit({gzip_header.data(), gzip_header.size()}); !sent) return sent;
  }
  // The next block is primed with the last 32 KiB of the stream so far.
  auto dictionary = std::move(dictionary_);
  if (block_.size() >= window) {
    dictionary_ = block_.substr(block_.size() - window);
  } else {
    dictionary_ = dictionary + block_;
    if (dictionary_.size() > window) dictionary_.erase(0, dictionary_.size() - window);
  }
  in_flight_.push_back(std::async(std::launch::async, [input = std::move(block_), dictionary = std::move(dictionary),
                                                       last] { return compress_block(input, dictionary, last); }));
  block_ = std::string();
  block_.reserve(block_size);
  // Finishing drains every job. Otherwise only the oldest jobs are collected until the count is
  // back within the limit, which keeps the output in input order.
  while (in_flight_.size() > (last ? 0 : max_in_flight())) {
    if (auto collected = collect_oldest(); !collected) return collected;
  }
  return {};
}

std::expected<void, std::string> CappedGzipWriter::write(std::string_view bytes) {
  // The cap is checked before any state changes, so a refused write leaves the CRC, the length and
  // the block untouched.
  if (bytes.size() > uncompressed_left_) return std::unexpected(std::string(archive_too_large));
  uncompressed_left_ -= bytes.size();
  crc_ = static_cast<std::uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  input_size_ += static_cast<std::uint32_t>(bytes.size());
  while (!bytes.empty()) {
    // Each piece tops the block up to 256 KiB. With 200 KiB already buffered, a 100 KiB write adds
    // 56 KiB, submits the full block, and starts the next block with the remaining 44 KiB.
    const auto piece = bytes.substr(0, block_size - block_.size());
    block_.append(piece);
    bytes.remove_prefix(piece.size());
    if (block_.size() == block_size) {
      if (auto submitted = submit(false); !submitted) return submitted;
    }
  }
  return {};
}

std::expected<std::string, std::string> CappedGzipWriter::finish() {
  // Empty input still produces the header, an empty final deflate block and the trailer.
  if (auto submitted = submit(true); !submitted) return std::unexpected(submitted.error());
  std::string trailer;
  put_le32(trailer, crc_);
  put_le32(trailer, input_size_);
  if (auto sent = emit(trailer); !sent) return std::unexpected(sent.error());
  // out_ is moved out, so the writer holds no archive afterwards.
  return std::move(out_);
}

}  // namespace runtime_engine::user_data
