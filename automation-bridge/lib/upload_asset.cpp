/*
 * Finds upload nodes, moves their inline asset text out of the node's config, and splits that text
 * into byte-limited pieces that never cut a UTF-8 character. take_upload_asset picks the member
 * and the size limit from the config and checks both before it changes anything; only then does it
 * erase the member. asset_pieces returns views into the caller's string, which must outlive them.
 */
#include "automation-bridge/lib/upload_asset.hpp"

#include "automation-bridge/lib/messages.hpp"
#include "common/utf8_prefix.hpp"

namespace automation_bridge {

namespace {

bool is_upload_node(const Json& node) {
  return member_is(node, "type", "browser.upload") || member_is(node, "type", "browser.uploadRef");
}

bool asks_for_json_assets(const Json& config) {
  if (!config.is_object()) return false;
  auto mcp = config.find("mcp");
  // Only a real boolean true counts; a string "true" or the number 1 falls through to the
  // assetsFormat check.
  if (mcp != config.end() && mcp->is_boolean() && mcp->get<bool>()) return true;
  return member_is(config, "assetsFormat", "json");
}

}  // namespace

std::expected<std::optional<std::string>, std::string> take_upload_asset(Json& node) {
  if (!is_upload_node(node)) return std::optional<std::string>{};
  auto config = node.find("config");
  const bool json_assets = config != node.end() && asks_for_json_assets(*config);
  const char* member = json_assets ? "assetsJson" : "dataUrl";
  const std::size_t limit = json_assets ? kAssetsJsonLimit : kDataUrlLimit;

  // Checked after the member is chosen, so a missing or non-object config gives the same error as
  // a missing asset.
  if (config == node.end() || !config->is_object())
    return std::unexpected(std::string("upload node is missing asset data"));
  auto asset = config->find(member);
  if (asset == config->end() || !asset->is_string()) {
    return std::unexpected(std::string("upload node is missing asset data"));
  }
  const auto& text = asset->get_ref<const std::string&>();
  // Data URLs must also start with "data:", while JSON assets are checked by size alone; a
  // 31,000,000-byte data URL fails against the 30,000,000 limit.
  if (text.size() > limit || (!json_assets && !text.starts_with("data:"))) {
    return std::unexpected(std::string("upload asset is too large or invalid"));
  }
  // Moved out only after every check has passed, and the moved-from member is then erased, so a
  // failure never leaves the node half changed.
  std::string taken = std::move(asset->get_ref<std::string&>());
  config->erase(member);
  return std::optional<std::string>{std::move(taken)};
}

std::vector<std::string_view> asset_pieces(std::string_view asset, std::size_t piece_bytes) {
  std::vector<std::string_view> pieces;
  // Each pass removes at least one byte, so the loop ends, and an empty asset yields no pieces.
  while (!asset.empty()) {
    std::size_t length = common::text::utf8_prefix_within(asset, piece_bytes);
    // For example, piece_bytes 2 in front of a 3-byte character gives 0, and the loop below takes
    // the lead byte plus its 10xxxxxx continuation bytes.
    if (length == 0) {  // a piece size below one character: send that character whole
      length = 1;
      while (length < asset.size() && (static_cast<unsigned char>(asset[length]) & 0xC0) == 0x80) ++length;
    }
    pieces.push_back(asset.substr(0, length));
    asset.remove_prefix(length);
  }
  return pieces;
}

}  // namespace automation_bridge
