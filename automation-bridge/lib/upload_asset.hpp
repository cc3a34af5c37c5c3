// Upload nodes carry their asset inline; the bridge takes it out of the node
// and sends it ahead in pieces.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace automation_bridge {

// Largest piece of asset text in one "assetChunk", in bytes.
inline constexpr std::size_t kAssetPieceBytes = 400'000;
inline constexpr std::size_t kAssetsJsonLimit = 140'000'000;
inline constexpr std::size_t kDataUrlLimit = 30'000'000;

// For a "browser.upload" or "browser.uploadRef" node: removes the asset member
// ("assetsJson" when "config"."mcp" is true or "config"."assetsFormat" is
// "json", else "dataUrl") from "config" and returns its text. Other nodes give
// none and stay unchanged. A failure leaves the node unchanged and gives
// "upload node is missing asset data" or "upload asset is too large or
// invalid".
std::expected<std::optional<std::string>, std::string> take_upload_asset(nlohmann::json& node);

// Consecutive pieces of at most `piece_bytes` bytes; a cut never falls inside
// a UTF-8 character. An empty text gives no piece.
std::vector<std::string_view> asset_pieces(std::string_view asset, std::size_t piece_bytes = kAssetPieceBytes);

}  // namespace automation_bridge
