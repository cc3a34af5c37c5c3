// Digests of profile archives, in the forms the service expects.
#pragma once

#include <string>
#include <string_view>

namespace runtime_engine::user_data {

// "sha256:" followed by the 64 lower-case hexadecimal digits of the bytes'
// SHA-256 digest.
std::string data_digest(std::string_view bytes);

// True when the text is exactly a digest as `data_digest` writes it
// (71 characters; upper-case digits are refused).
bool valid_digest(std::string_view text);

// The bytes' MD5 digest in standard Base64 with padding (24 characters).
std::string content_md5(std::string_view bytes);

}  // namespace runtime_engine::user_data
