// SHA-256 digests as lower-case hexadecimal text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace common::digest {

// Incremental SHA-256 for data that arrives in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // 64 lower-case hexadecimal digits; the object is spent afterwards.
  std::string finish_hex();

 private:
  void* context_;
};

// 64 lower-case hexadecimal digits of the SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

// Lower-case hexadecimal text of any bytes.
std::string to_hex(std::string_view bytes);

}  // namespace common::digest
