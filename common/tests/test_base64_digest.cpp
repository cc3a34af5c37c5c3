/*
 * Checks the strict Base64 decoder against a table of accepted and rejected texts. It also checks
 * that encoding and then decoding gives back byte strings of 256 down to 249 bytes, and that
 * SHA-256 digests match, whether the input comes in one call or in pieces.
 */
#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "common/digest.hpp"

namespace {

TEST(Base64, StrictDecodingTable) {
  struct Case {
    const char* text;
    std::optional<std::string> decoded;
  };
  const Case cases[] = {
      {"", std::string()},        {"TWFu", std::string("Man")}, {"TWE=", std::string("Ma")},
      {"TQ==", std::string("M")}, {"TWE", std::nullopt},     // padding left off
      {"TQ", std::nullopt},       {"TW\nE=", std::nullopt},  // line break
      {"TW E=", std::nullopt},                               // blank
      {"TR==", std::nullopt},                                // trailing bits not zero
      {"TWF=", std::nullopt},     {"T===", std::nullopt},       {"=TWE", std::nullopt},
      {"TQ==TWFu", std::nullopt},                          // padding inside
      {"TQ=a", std::nullopt},     {"TW-_", std::nullopt},  // URL-safe alphabet
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::base64::decode_strict(c.text), c.decoded) << c.text;
  }
}

TEST(Base64, EncodeRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Cutting 0 to 7 bytes from the 256-byte string gives lengths 256 down to 249. These cover every
  // remainder modulo 3, so encodings end with no padding, one '=' or two.
  for (std::size_t n = 0; n < 8; ++n) {
    auto part = bytes.substr(0, bytes.size() - n);
    EXPECT_EQ(common::base64::decode_strict(common::base64::encode(part)), part);
  }
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(common::digest::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  common::digest::Sha256 pieces;
  // Feeding "a" and then "bc" must give the known digest of "abc", so update has to carry partial
  // input across calls.
  pieces.update("a");
  pieces.update("bc");
  EXPECT_EQ(pieces.finish_hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
