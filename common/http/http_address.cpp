/*
 * Checks request addresses through their parsed URL: plain http must go to a loopback host unless
 * it is allowed, and accepted text is returned in its re-serialised form.
 */
#include "common/http/http_address.hpp"

#include "common/http/http_client.hpp"

namespace common::http {

bool is_loopback_host(const url::Url& address) {
  if (!address.host) return false;
  const std::string& host = *address.host;
  if (host == "localhost" || host == "[::1]") return true;
  // A host of digits and dots is always a serialised IPv4 address here.
  return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
}

bool transport_allowed(const url::Url& address, PlainHttp plain_http) {
  return plain_http == PlainHttp::allowed || address.scheme != "http" || is_loopback_host(address);
}

std::expected<std::string, ErrorKind> checked_address(std::string_view text, PlainHttp plain_http) {
  auto address = url::parse(text);
  if (!address || (address->scheme != "http" && address->scheme != "https") || !address->host ||
      address->host->empty()) {
    return std::unexpected(ErrorKind::invalid_address);
  }
  if (!transport_allowed(*address, plain_http)) return std::unexpected(ErrorKind::insecure_address);
  return address->href();
}

}  // namespace common::http
