/*
 * Fingerprints of archive bytes through OpenSSL's one-shot digest: a prefixed lowercase-hex
 * SHA-256 text, a check that a text has exactly that shape, and a base64 MD5.
 */
#include "runtime-engine/archive_digest.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace runtime_engine::user_data {

namespace {

constexpr std::string_view digest_prefix = "sha256:";

// Fails unless the reported digest length equals N, so N must match the algorithm: 32 for SHA-256,
// 16 for MD5.
template <std::size_t N>
std::array<unsigned char, N> evp_digest(const EVP_MD* kind, std::string_view bytes) {
  std::array<unsigned char, N> out{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, kind, nullptr) != 1 || length != N) {
    throw std::runtime_error("digest computation failed");
  }
  return out;
}

}  // namespace

std::string data_digest(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto sum = evp_digest<32>(EVP_sha256(), bytes);
  std::string out(digest_prefix);
  for (unsigned char b : sum) {
    // High nibble first, so the byte 0x3c becomes "3c".
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

bool valid_digest(std::string_view text) {
  // Needs the prefix followed by exactly 64 lowercase hex digits; uppercase digits fail.
  if (text.size() != digest_prefix.size() + 64 || !text.starts_with(digest_prefix)) return false;
  return std::all_of(text.begin() + digest_prefix.size(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string content_md5(std::string_view bytes) {
  const auto sum = evp_digest<16>(EVP_md5(), bytes);
  // Base64 of 16 bytes is 24 characters, and EVP_EncodeBlock also writes a terminating NUL, hence
  // 25 here and the resize after.
  std::string out(25, '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), sum.data(), static_cast<int>(sum.size()));
  out.resize(24);
  return out;
}

}  // namespace runtime_engine::user_data
