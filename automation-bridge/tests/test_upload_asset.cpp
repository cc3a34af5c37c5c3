/*
 * Table tests of the upload-node reader and of the piece splitter. take_upload_asset is expected
 * to take an asset from assetsJson or dataUrl and remove that key from the node's config, and to
 * leave every refused node as it was. asset_pieces must cut a text into pieces of at most 400,000
 * bytes that never split a UTF-8 character and that join back to the whole text.
 */
#include <gtest/gtest.h>

#include <string>

#include "automation-bridge/lib/upload_asset.hpp"

namespace {

using automation_bridge::asset_pieces;
using automation_bridge::take_upload_asset;
using nlohmann::json;

// One case of take_upload_asset: an empty expected_error means the node is accepted, and an empty
// expected_asset then means it carries no asset.
struct AssetCase {
  const char* name;
  json node;
  std::string expected_asset;  // when the node is accepted
  std::string expected_error;  // when it is refused
  json expected_node;          // the node afterwards
};

// Builds a text of exactly `size` bytes that starts with `prefix` and is padded with 'a'; `size`
// must be at least the prefix's length, e.g. data_url(7) gives "data:aa".
std::string data_url(std::size_t size, const std::string& prefix = "data:") {
  return prefix + std::string(size - prefix.size(), 'a');
}

TEST(UploadAsset, ChoosesTakesOrRefusesTheAsset) {
  const json other = {{"type", "browser.click"}, {"config", {{"dataUrl", "data:x"}}}};
  const json json_marked = {{"type", "browser.upload"},
                            {"config", {{"assetsFormat", "json"}, {"assetsJson", "[1]"}, {"dataUrl", "data:x"}}}};
  const json mcp_ref = {{"type", "browser.uploadRef"}, {"config", {{"mcp", true}, {"assetsJson", "[2]"}}}};
  const json mcp_not_bool = {{"type", "browser.upload"}, {"config", {{"mcp", 1}, {"assetsJson", "[2]"}}}};
  const json upper_data = {{"type", "browser.upload"}, {"config", {{"dataUrl", "DATA:x"}}}};
  const json config_not_object = {{"type", "browser.upload"}, {"config", "data:x"}};
  // The accepted limit is 30,000,000 bytes, the "data:" prefix included; one byte more is refused
  // and the node is left unchanged.
  const json largest_url = {{"type", "browser.upload"}, {"config", {{"dataUrl", data_url(30'000'000)}}}};
  const json too_large_url = {{"type", "browser.upload"}, {"config", {{"dataUrl", data_url(30'000'001)}}}};

  const AssetCase cases[] = {
      {"not an upload node", other, "", "", other},
      {"assetsFormat json wins over dataUrl",
       json_marked,
       "[1]",
       "",
       {{"type", "browser.upload"}, {"config", {{"assetsFormat", "json"}, {"dataUrl", "data:x"}}}}},
      {"mcp true on uploadRef", mcp_ref, "[2]", "", {{"type", "browser.uploadRef"}, {"config", {{"mcp", true}}}}},
      {"mcp must be exactly true", mcp_not_bool, "", "upload node is missing asset data", mcp_not_bool},
      {"data URL must begin with data:", upper_data, "", "upload asset is too large or invalid", upper_data},
      {"config not an object", config_not_object, "", "upload node is missing asset data", config_not_object},
      {"data URL of exactly the limit",
       largest_url,
       data_url(30'000'000),
       "",
       {{"type", "browser.upload"}, {"config", json::object()}}},
      {"data URL one byte over", too_large_url, "", "upload asset is too large or invalid", too_large_url},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on a fresh copy, since take_upload_asset edits the node it is given.
    json node = c.node;
    auto asset = take_upload_asset(node);
    if (c.expected_error.empty()) {
      ASSERT_TRUE(asset) << asset.error();
      if (c.expected_asset.empty()) {
        EXPECT_FALSE(asset->has_value());
      } else {
        ASSERT_TRUE(asset->has_value());
        EXPECT_EQ(**asset, c.expected_asset);
      }
    } else {
      ASSERT_FALSE(asset);
      EXPECT_EQ(asset.error(), c.expected_error);
    }
    // This is checked in every case: an accepted node loses the key its asset came from, and a
    // refused node stays as it was.
    EXPECT_EQ(node, c.expected_node);
  }
}

TEST(UploadAsset, PiecesNeverSplitACharacter) {
  struct PieceCase {
    const char* name;
    std::string asset;
    std::vector<std::size_t> sizes;
  };
  const std::string two_byte = "\xC3\xA9";           // é
  const std::string four_byte = "\xF0\x9F\x98\x80";  // 😀
  // A cut at 400,000 bytes that would fall inside a character moves back to that character's
  // start. With 399,999 'a' and then the two-byte é, the cut lands inside é, so the pieces are
  // 399,999 and 3 bytes; when é ends exactly at byte 400,000, the first piece stays full.
  const PieceCase cases[] = {
      {"empty", "", {}},
      {"exactly one piece", std::string(400'000, 'a'), {400'000}},
      {"one byte over", std::string(400'001, 'a'), {400'000, 1}},
      {"two full pieces", std::string(800'000, 'a'), {400'000, 400'000}},
      {"two-byte character across the cut", std::string(399'999, 'a') + two_byte + "b", {399'999, 3}},
      {"four-byte character across the cut", std::string(399'998, 'a') + four_byte, {399'998, 4}},
      {"character ending exactly at the cut", std::string(399'998, 'a') + two_byte + "b", {400'000, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pieces = asset_pieces(c.asset);
    std::vector<std::size_t> sizes;
    std::string joined;
    // Joining the pieces back shows that no byte is dropped or repeated at a cut.
    for (auto piece : pieces) {
      sizes.push_back(piece.size());
      joined += piece;
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(joined, c.asset);
  }
}

}  // namespace
