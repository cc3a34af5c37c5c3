// Trusted roots of the HTTP client: the public root certificates compiled into
// the program, and the reading of extra certificates given as PEM text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/types.h>

namespace common::http {

// Debian's public root certificates (the Mozilla set) as one PEM text, taken
// at build time.
std::string_view builtin_roots_pem();

// Every certificate of a PEM text, written back as clean PEM blocks; none when
// the text holds no certificate or a certificate block that does not parse.
// Text around the blocks is ignored.
std::optional<std::string> certificates_from_pem(std::string_view text);

// A certificate store with the built-in roots and the certificates of
// `extra_pem` (clean PEM, as `certificates_from_pem` gives it), built once per
// client and shared by all its connections; none when it cannot be built.
std::shared_ptr<X509_STORE> make_trust_store(std::string_view extra_pem);

// As `make_trust_store`, with `server_pem` (a server's own certificate) also
// accepted as the end of a chain.
std::shared_ptr<X509_STORE> make_trust_store_with_server(std::string_view extra_pem, std::string_view server_pem);

}  // namespace common::http
