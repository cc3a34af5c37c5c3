// Settings of the HTTP client that talks to the organisation's service API.
#pragma once

#include <expected>
#include <string>

#include "common/http/http_client.hpp"

namespace common::transport {

// The trust every HTTPS client of the program starts from: the built-in public
// roots, and in a build whose service is the demo on this machine's loopback
// interface, the demo service's certificate for its host alone. Nothing else
// in any other build.
common::http::Settings program_settings();

// The service client's settings (`program_settings` and): redirects are never followed, plain http is
// refused except to loopback hosts (bearer tokens and profile archives never
// travel unencrypted), and when OSTRELIN_API_CA_FILE is set (even to an empty
// value) the certificate in that file is trusted besides the built-in public
// roots. The variable and the file are read on every call; the caller adds
// its own time limit. Errors: "cannot read control-plane CA file" when the
// file cannot be read, "invalid control-plane CA certificate" when it holds
// no PEM certificate; neither names the path or the cause.
std::expected<common::http::Settings, std::string> api_client_builder();

}  // namespace common::transport
