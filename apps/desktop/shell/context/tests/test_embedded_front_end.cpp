/*
 * Checks the compiled-in front end in the context generate_app_context builds: the script hashes
 * are the digests of the decoded scripts, the start page is served with the window's policy and no
 * inline script, its start screen is styled by stylesheets the page links, and the version and
 * update key keep their expected form.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <regex>
#include <string>

#include "apps/desktop/shell/context/app_context.hpp"
#include "apps/desktop/shell/context/build_constants.hpp"
#include "window-layer/asset_scheme.hpp"

namespace shell::context {
namespace {

// Renders a digest in policy form: 32 SHA-256 bytes become 44 Base64 characters, wrapped as
// "'sha256-" plus the text plus "'", 53 characters in all, which the size check below relies on.
std::string script_hash(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char text[64];
  int length = EVP_EncodeBlock(text, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(length)) + "'";
}

TEST(EmbeddedFrontEnd, ScriptHashesAreTheDigestsOfTheDecodedScripts) {
  auto context = generate_app_context();
  ASSERT_TRUE(context) << context.error();
  const auto& assets = (*context)->assets;
  std::vector<std::string> expected;
  // Every listed asset must decode; only the .js files add a hash.
  for (const auto& asset : assets.list()) {
    auto decoded = assets.get(asset.path);
    ASSERT_TRUE(decoded) << asset.path;
    if (asset.path.ends_with(".js")) expected.push_back(script_hash(*decoded));
  }
  ASSERT_FALSE(expected.empty());
  // Both lists are sorted before comparing, so the order of the table and of the hashes does not
  // matter.
  auto hashes = assets.script_hashes("/index.html");
  std::ranges::sort(expected);
  std::ranges::sort(hashes);
  EXPECT_EQ(hashes, expected);
  for (const auto& hash : hashes) EXPECT_EQ(hash.size(), 53u);
}

TEST(EmbeddedFrontEnd, StartPageComesWithTheWindowPolicy) {
  auto context = generate_app_context();
  ASSERT_TRUE(context) << context.error();
  // "/" is answered with the start page, so this is the policy the window's first page receives.
  auto page = window_layer::answer_asset_request((*context)->assets, (*context)->config.csp, "/");
  ASSERT_TRUE(page) << page.error();
  EXPECT_NE(page->body.find("<div id=\"root\">"), std::string::npos);
  EXPECT_EQ(page->body.find("<script>"), std::string::npos);  // no inline script
  const std::string host(kServiceHost);
  // The directives appear in the order config.csp lists them, with the service host in
  // connect-src, and script-src comes last with 'self' and then the script hashes.
  std::string expected_start =
      "default-src 'self'; img-src 'self' asset: data: blob: https:; style-src 'self' 'unsafe-inline'; "
      "connect-src 'self' https: https://" +
      host + " wss://" + host +
      "; media-src 'self' blob: https:; frame-src 'self' blob: https:; script-src 'self' 'sha256-";
  ASSERT_TRUE(page->content_security_policy);
  EXPECT_TRUE(page->content_security_policy->starts_with(expected_start)) << *page->content_security_policy;
}

// The start page shows its start screen before any script runs: the rules
// that draw it come with the stylesheets the page itself links, not with a
// script's chunk that is loaded later.
TEST(EmbeddedFrontEnd, StartScreenIsStyledByTheStylesheetsOfTheStartPage) {
  auto context = generate_app_context();
  ASSERT_TRUE(context) << context.error();
  const auto& assets = (*context)->assets;
  auto page = assets.get("/index.html");
  ASSERT_TRUE(page);
  ASSERT_NE(page->find("<div class=\"loading-screen loading-screen-window\""), std::string::npos);
  std::string linked_rules;
  // Captures each linked stylesheet's href, which is looked up in the same asset table; a link
  // with no matching asset fails the test.
  const std::regex stylesheet(R"re(<link rel="stylesheet"[^>]* href="([^"]+)")re");
  for (std::sregex_iterator link(page->begin(), page->end(), stylesheet), end; link != end; ++link) {
    auto rules = assets.get((*link)[1].str());
    ASSERT_TRUE(rules) << (*link)[1].str();
    linked_rules += *rules;
  }
  for (const char* rule : {".loading-screen{", ".loading-screen-window{", ".loading-spinner{",
                           "@keyframes loading-spin", "--color-primary:"}) {
    EXPECT_NE(linked_rules.find(rule), std::string::npos) << rule;
  }
}

TEST(AppConfig, VersionAndUpdateKeyAreWellFormed) {
  auto context = generate_app_context();
  ASSERT_TRUE(context) << context.error();
  const auto& config = (*context)->config;
  // Both values come from the build constants through make_app_config; the key is checked only by
  // its length.
  EXPECT_EQ(config.version, "0.1.24");
  EXPECT_EQ(config.plugins["updater"]["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ(config.plugins["deep-link"]["desktop"]["schemes"], nlohmann::json({"ostrelin"}));
}

}  // namespace
}  // namespace shell::context
