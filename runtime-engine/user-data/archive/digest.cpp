/*
 * Computes the two digest forms of profile archives: a "sha256:" prefix followed by lower-case hex
 * SHA-256, and MD5 encoded as Base64 through OpenSSL's one-shot EVP_Digest. valid_digest accepts
 * exactly the form that data_digest produces.
 */
#include "runtime-engine/user-data/archive/digest.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/base64.hpp"
#include "common/digest.hpp"

namespace runtime_engine::user_data {

namespace {

constexpr std::string_view digest_prefix = "sha256:";

}  // namespace

std::string data_digest(std::string_view bytes) {
  return std::string(digest_prefix) + common::digest::sha256_hex(bytes);
}

bool valid_digest(std::string_view text) {
  // The length check (7 + 64 = 71) runs first, so the character scan only ever sees the 64 hex
  // digits.
  if (text.size() != digest_prefix.size() + 64 || !text.starts_with(digest_prefix)) return false;
  return std::all_of(text.begin() + digest_prefix.size(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string content_md5(std::string_view bytes) {
  std::array<unsigned char, 16> sum{};
  unsigned int length = 0;
  // A failed digest throws instead of encoding a partial sum.
  if (EVP_Digest(bytes.data(), bytes.size(), sum.data(), &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 computation failed");
  }
  return common::base64::encode({reinterpret_cast<const char*>(sum.data()), sum.size()});
}

}  // namespace runtime_engine::user_data
