/*
 * Computes SHA-256 digests with OpenSSL's one-shot EVP_Digest and turns them into lower-case hex
 * text.
 */
#include "runtime-engine/sha256.hpp"

#include <openssl/evp.h>

namespace runtime_engine {

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  std::array<std::uint8_t, 32> out{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr);
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : sha256(bytes)) {
    // Each byte gives two digits, high nibble first, so byte 0x9e becomes "9e" and 32 bytes become
    // 64 characters.
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
  }
  return out;
}

}  // namespace runtime_engine
