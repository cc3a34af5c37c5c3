// The front end's files compiled into the program: a constant table from path
// ("/index.html", "/assets/…") to a Brotli stream, with the script hashes the
// security policy of the pages needs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace window_layer {

struct EmbeddedAsset {
  std::string_view path;  // always begins with "/"
  std::span<const std::uint8_t> brotli;
};

class AssetTable {
 public:
  AssetTable(std::span<const EmbeddedAsset> assets, std::span<const std::string_view> global_script_hashes)
      : assets_(assets), global_script_hashes_(global_script_hashes) {}

  // The decoded bytes of the file at `path` (compared unchanged), or none when
  // there is no such entry or its stream does not decode.
  std::optional<std::string> get(std::string_view path) const;

  // Every entry with its stored bytes.
  std::span<const EmbeddedAsset> list() const { return assets_; }

  // The hashes ("'sha256-…'") that scripts of the page at `path` may have:
  // the table's global ones (no path has hashes of its own).
  std::vector<std::string> script_hashes(std::string_view path) const;

 private:
  std::span<const EmbeddedAsset> assets_;
  std::span<const std::string_view> global_script_hashes_;
};

// Decodes a complete Brotli stream; none when it is not one.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace window_layer
