/*
 * Works out the host this run's service is reached at, and moves addresses from the built host to
 * it. service_host hands run_service_host the built host, whether the build has a demo certificate
 * host (a loopback build) and the environment's port; follow_service then rewrites addresses whose
 * authority is the built host.
 */
#include "apps/desktop/shell/context/service_host.hpp"

#include <charconv>
#include <cstdlib>

#include "apps/desktop/shell/context/build_constants.hpp"
#include "common/http/demo_certificate.hpp"

namespace shell::context {

std::string run_service_host(std::string_view built, bool loopback, const char* demo_port) {
  if (!loopback || demo_port == nullptr) return std::string(built);
  const std::string_view text(demo_port);
  unsigned port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // Text that is not wholly digits, parses to 0 or exceeds 65535 keeps the built host: "80x" stops
  // early and "" does not parse.
  if (error != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) {
    return std::string(built);
  }
  // The host name is what comes before the port: "127.0.0.1:47443", "[::1]:47443".
  const auto colon = built.rfind(':');
  const bool has_port = colon != std::string_view::npos && built.find(']', colon) == std::string_view::npos &&
                        (built.front() == '[' || built.find(':') == colon);
  const std::string_view name = has_port ? built.substr(0, colon) : built;
  return std::string(name) + ":" + std::to_string(port);
}

std::string service_host() {
  return run_service_host(kServiceHost, !common::transport::kDemoCertificateHost.empty(),
                          std::getenv("OSTRELIN_DEMO_SERVICE_PORT"));
}

std::string follow_service(std::string_view address, std::string_view built, std::string_view run) {
  if (built == run) return std::string(address);
  const auto scheme = address.find("//");
  const auto start = scheme == std::string_view::npos ? 0 : scheme + 2;
  const auto end = address.find('/', start);
  const auto authority = address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (authority != built) return std::string(address);
  return std::string(address.substr(0, start)) + std::string(run) +
         (end == std::string_view::npos ? std::string() : std::string(address.substr(end)));
}

}  // namespace shell::context
