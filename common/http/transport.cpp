/*
 * Builds HTTP client settings. program_settings adds the compiled-in demo certificate as a host
 * certificate when one exists, and api_client_builder narrows those settings for the service API.
 * When the CA-file variable is set, it loads that file's certificates, normalised by
 * certificates_from_pem, as extra roots.
 */
#include "common/http/transport.hpp"

#include <cstdlib>

#include "common/http/demo_certificate.hpp"
#include "common/http/http_roots.hpp"
#include "common/io/files.hpp"

namespace common::transport {

common::http::Settings program_settings() {
  common::http::Settings settings;
  if (!kDemoCertificatePem.empty()) {
    settings.host_certificate =
        common::http::HostCertificate{std::string(kDemoCertificateHost), std::string(kDemoCertificatePem)};
  }
  return settings;
}

std::expected<common::http::Settings, std::string> api_client_builder() {
  common::http::Settings settings = program_settings();
  settings.max_redirects = 0;
  settings.plain_http = common::http::PlainHttp::loopback_only;
  const char* ca_file = std::getenv("OSTRELIN_API_CA_FILE");
  // Only an unset variable skips the file; an empty value still goes on to read_file.
  if (!ca_file) return settings;
  auto content = common::files::read_file(ca_file);
  if (!content) return std::unexpected(std::string("cannot read control-plane CA file"));
  auto certificates = common::http::certificates_from_pem(*content);
  if (!certificates) return std::unexpected(std::string("invalid control-plane CA certificate"));
  settings.extra_roots_pem = std::move(*certificates);
  return settings;
}

}  // namespace common::transport
