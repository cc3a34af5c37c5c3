/*
 * Parses minisign public keys and signature documents and checks detached Ed25519 signatures with
 * libsodium. Each document arrives Base64-encoded as a whole. `lines_of` splits the decoded text,
 * and the lines that carry binary data are Base64-decoded again. `verify` checks the layout, the
 * algorithm tag and the key id. It then checks the signature over the data (or over its BLAKE2b
 * hash), and last the global signature over that signature plus the comment text.
 */
#include "apps/desktop/shell/updates/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "common/base64.hpp"

namespace shell::updates::minisign {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Lines of a document; "\r\n" and "\n" both end a line, a last line may lack one.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only one '\r' before the '\n' is dropped, so "a\r\nb" gives "a" and "b".
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // A text ending in '\n' adds no empty last line: "a\nb\n" gives two lines. The exact line
    // counts checked below depend on this.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

const std::uint8_t* bytes(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

bool sodium_ready() {
  // A function-local static runs sodium_init once, even with several threads; a negative result is
  // remembered for every later call.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<PublicKey, std::string> decode_public_key(std::string_view base64_document) {
  auto invalid = [] { return std::unexpected(std::string("invalid update public key")); };
  auto document = common::base64::decode_strict(base64_document);
  if (!document) return invalid();
  auto lines = lines_of(*document);
  // Exactly two lines are accepted, so an extra blank line inside the decoded document makes the
  // key invalid.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return invalid();
  auto raw = common::base64::decode_strict(lines[1]);
  // 42 bytes: the two-byte "Ed" tag, the 8-byte key id at offset 2 and the 32-byte key at offset
  // 10.
  if (!raw || raw->size() != 2 + 8 + 32 || raw->compare(0, 2, "Ed") != 0) return invalid();
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::expected<void, std::string> verify(const PublicKey& key, std::string_view data,
                                        std::string_view base64_signature_document) {
  auto invalid = [] { return std::unexpected(std::string("invalid update signature")); };
  if (!sodium_ready()) return std::unexpected(std::string("signature library unavailable"));
  auto document = common::base64::decode_strict(base64_signature_document);
  if (!document) return invalid();
  auto lines = lines_of(*document);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return invalid();
  }
  auto signature = common::base64::decode_strict(lines[1]);
  auto global = common::base64::decode_strict(lines[3]);
  // The signature line must decode to 2 + 8 + 64 bytes and the global line to exactly 64. Any
  // other size is rejected before any cryptographic call.
  if (!signature || signature->size() != 2 + 8 + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES) {
    return invalid();
  }
  std::string algorithm = signature->substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed")
    return std::unexpected(std::string("unsupported update signature algorithm"));
  // The key id is compared before verifying, so a signature from a different key gets its own
  // message instead of a plain mismatch.
  if (std::memcmp(signature->data() + 2, key.key_id.data(), 8) != 0) {
    return std::unexpected(std::string("update signature was made with another key"));
  }
  const std::uint8_t* data_signature = bytes(*signature) + 10;

  std::string signed_data;
  if (algorithm == "ED") {
    // With "ED" the signature covers the 64-byte unkeyed BLAKE2b digest of the data, so the data
    // is hashed first; with "Ed" it covers the raw data.
    signed_data.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(reinterpret_cast<std::uint8_t*>(signed_data.data()), signed_data.size(),
                       reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), nullptr, 0);
  }
  std::string_view message = algorithm == "ED" ? std::string_view(signed_data) : data;
  if (crypto_sign_verify_detached(data_signature, reinterpret_cast<const std::uint8_t*>(message.data()), message.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(std::string("update signature does not match the package"));
  }

  // The global signature covers the 64 signature bytes followed by the comment text after its
  // prefix. Changing either the comment or the data signature therefore fails this check.
  std::string comment_message(reinterpret_cast<const char*>(data_signature), crypto_sign_BYTES);
  comment_message += lines[2].substr(kTrustedPrefix.size());
  if (crypto_sign_verify_detached(bytes(*global), bytes(comment_message), comment_message.size(), key.key.data()) !=
      0) {
    return std::unexpected(std::string("update signature's trusted comment does not verify"));
  }
  return {};
}

}  // namespace shell::updates::minisign
