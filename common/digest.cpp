/*
 * Wraps an OpenSSL EVP digest context for SHA-256 that is fed by `update` and finished once into
 * hex; `sha256_hex` runs these steps over one buffer.
 */
#include "common/digest.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace common::digest {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  // Construction throws when the context cannot be allocated or initialised, so a built object
  // holds a ready context.
  if (!context_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is unavailable");
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes.data(), bytes.size());
}

std::string Sha256::finish_hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), out, &length);
  return to_hex(std::string_view(reinterpret_cast<const char*>(out), length));
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.finish_hex();
}

std::string to_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High nibble first: byte 0xA5 gives "a5".
    out += digits[b >> 4];
    out += digits[b & 0xf];
  }
  return out;
}

}  // namespace common::digest
