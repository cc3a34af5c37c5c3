/*
 * Checks that answer_asset_request serves Brotli-compressed embedded assets from an AssetTable,
 * falls back to the start page when a path has no usable asset, and gives a content security
 * policy to HTML pages only. The fixture compresses sample texts when it is built, then builds the
 * table from them together with two script hashes and a two-directive policy. Free-standing tests
 * call media_type_for, content_security_policy and brotli_decode directly.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "window-layer/asset_scheme.hpp"

namespace window_layer {
namespace {

std::vector<std::uint8_t> compress(std::string_view text) {
  // The buffer starts at the encoder's worst-case size plus slack; BrotliEncoderCompress writes
  // the real length back into size, and resize then trims to it.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
  // void.
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

class AssetSchemeTest : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> index_ = compress("<!doctype html><title>start</title>");
  // 20000 x's plus the 14 characters of console.log(1) make 20014 bytes, more than one 4096-byte
  // decoding round.
  std::vector<std::uint8_t> script_ = compress(std::string(20000, 'x') + "console.log(1)");
  std::vector<std::uint8_t> about_ = compress("<p>about</p>");
  // These bytes do not decode, so the lookup treats this asset as missing.
  std::vector<std::uint8_t> broken_ = {0x1b, 0x03, 0x00, 0xff};
  std::array<EmbeddedAsset, 4> assets_{{{"/index.html", index_},
                                        {"/assets/index-abc.js", script_},
                                        {"/about.html", about_},
                                        {"/assets/broken.css", broken_}}};
  std::array<std::string_view, 2> hashes_{"'sha256-one'", "'sha256-two'"};
  // The hashes are appended after 'self' in the script-src directive of every page's policy.
  AssetTable table_{assets_, hashes_};
  std::vector<CspDirective> csp_{{"default-src", {"'self'"}}, {"img-src", {"'self'", "data:"}}};
};

TEST_F(AssetSchemeTest, LookupChainEndsAtTheStartPage) {
  struct Case {
    std::string_view request;
    std::string_view answered_by;
  };
  // Empty, root and unknown routes all end at /index.html; a trailing slash is dropped, and a bare
  // /about is answered by /about.html.
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/accounts/1d5f6c1e-2a7b-4c1e-9d5a-0b8c6f3e2a10", "/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/assets/index-abc.js/", "/assets/index-abc.js"},
      {"/about", "/about.html"},
      {"/assets/broken.css", "/index.html"},  // a stream that does not decode counts as missing
  };
  for (const Case& c : cases) {
    auto answer = answer_asset_request(table_, csp_, c.request);
    ASSERT_TRUE(answer) << c.request;
    EXPECT_EQ(answer->path, c.answered_by) << c.request;
  }
}

TEST_F(AssetSchemeTest, PagesCarryThePolicyWithScriptHashesAndOtherFilesDoNot) {
  auto page = answer_asset_request(table_, csp_, "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<!doctype html><title>start</title>");
  EXPECT_EQ(page->media_type, "text/html");
  // The directives are joined with "; " and their sources with spaces, and a script-src directive
  // is added at the end.
  EXPECT_EQ(page->content_security_policy,
            "default-src 'self'; img-src 'self' data:; script-src 'self' 'sha256-one' 'sha256-two'");

  auto script = answer_asset_request(table_, csp_, "/assets/index-abc.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->media_type, "text/javascript");
  EXPECT_EQ(script->body.size(), 20014u);  // decoded across several 4096-byte rounds
  // A script file carries no policy at all, not an empty one.
  EXPECT_FALSE(script->content_security_policy);
}

TEST_F(AssetSchemeTest, NothingFoundWithoutAStartPage) {
  // With no /index.html, the fallback finds nothing too, and the answer is an error.
  AssetTable empty({}, {});
  auto answer = answer_asset_request(empty, csp_, "/x");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "asset not found");
}

TEST(MediaType, KnownKinds) {
  EXPECT_EQ(media_type_for("/a.css"), "text/css");
  EXPECT_EQ(media_type_for("/a.svg"), "image/svg+xml");
  EXPECT_EQ(media_type_for("/a.png"), "image/png");
  EXPECT_EQ(media_type_for("/a.unknown"), "application/octet-stream");
}

TEST(ContentSecurityPolicy, NoScriptDirectiveWithoutHashes) {
  // With no hashes, no script-src directive is appended.
  EXPECT_EQ(content_security_policy({{"default-src", {"'self'"}}}, {}), "default-src 'self'");
}

TEST(BrotliDecode, RejectsTruncatedAndTrailingBytes) {
  auto stream = compress("hello hello hello");
  EXPECT_EQ(brotli_decode(stream), "hello hello hello");
  // Dropping the last byte or adding a zero byte both fail, so the stream must end exactly where
  // the data ends.
  std::vector<std::uint8_t> truncated(stream.begin(), stream.end() - 1);
  EXPECT_FALSE(brotli_decode(truncated));
  std::vector<std::uint8_t> trailing = stream;
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decode(trailing));
}

}  // namespace
}  // namespace window_layer
