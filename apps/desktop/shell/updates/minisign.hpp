// Verification of minisign signatures (Ed25519). A public key document is two
// lines: "untrusted comment: ..." and the Base64 of the algorithm "Ed", the
// 8-byte key id and the 32-byte key. A signature document is four lines: an
// untrusted comment, the Base64 of the algorithm ("ED": the signature covers
// the BLAKE2b-512 hash of the data; "Ed": the data itself), the key id and the
// 64-byte signature, then "trusted comment: <text>" and the Base64 of the
// signature over the data's signature followed by the trusted comment's text.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace shell::updates::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the Base64 form of a public key document (the form a build setting
// carries).
std::expected<PublicKey, std::string> decode_public_key(std::string_view base64_document);

// Checks `data` against the Base64 form of a signature document: the key id
// must be the key's, and both the data's signature and the trusted comment's
// must verify.
std::expected<void, std::string> verify(const PublicKey& key, std::string_view data,
                                        std::string_view base64_signature_document);

}  // namespace shell::updates::minisign
