/*
 * Decodes Brotli streams with the library's streaming API, through fixed 4 KiB input and output
 * buffers. AssetTable::get finds an entry by exact path and decodes it again on every call.
 * script_hashes ignores its path and returns the global hashes.
 */
#include "window-layer/asset_table.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <brotli/decode.h>

namespace window_layer {

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream) {
  // The deleter frees the decoder on every return path.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out;
  out.reserve(stream.size());
  std::array<std::uint8_t, 4096> input{};
  std::array<std::uint8_t, 4096> output{};
  std::size_t offset = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input.data();
  for (;;) {
    // New input is copied in only once the decoder has consumed the previous chunk; otherwise
    // next_in and available_in carry the unconsumed remainder into the next call.
    if (available_in == 0 && offset < stream.size()) {
      available_in = std::min(input.size(), stream.size() - offset);
      std::copy_n(stream.data() + offset, available_in, input.data());
      offset += available_in;
      next_in = input.data();
    }
    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The decoder lowers available_out by the bytes it wrote, so this appends exactly this round's
    // output.
    out.append(reinterpret_cast<const char*>(output.data()), output.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Input left over after the stream's end makes the whole stream count as invalid.
        if (available_in != 0 || offset != stream.size()) return std::nullopt;  // bytes after the stream
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (offset == stream.size()) return std::nullopt;  // truncated
        break;
      // The output buffer filled up; the loop calls again with the buffer reset.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: break;
      case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
    }
  }
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  for (const EmbeddedAsset& asset : assets_) {
    // Scans linearly, and the first entry with an equal path answers.
    if (asset.path == path) return brotli_decode(asset.brotli);
  }
  return std::nullopt;
}

std::vector<std::string> AssetTable::script_hashes(std::string_view) const {
  return {global_script_hashes_.begin(), global_script_hashes_.end()};
}

}  // namespace window_layer
