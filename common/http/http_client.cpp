/*
 * Holds the parts of the HTTP client that run no transfer: header lookup, request builders, the
 * fixed error texts, and construction, which builds the trust stores once into a shared const
 * Config. `send` adapts `async_send` to a coroutine, and the transfer itself happens in `perform`.
 */
#include "common/http/http_client.hpp"

#include <nlohmann/json.hpp>

#include "common/http/http_roots.hpp"
#include "common/json/json_write.hpp"

namespace common::http {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A-Z are folded, so header names compare case-insensitively without depending on
    // the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& header : headers) {
    // The first match wins, so later values of a repeated header are not seen.
    if (equal_ignoring_case(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

Request Request::get(std::string url) {
  Request request;
  request.url = std::move(url);
  return request;
}

Request Request::json(std::string method, std::string url, const nlohmann::json& body) {
  Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.body = Bytes{common::json::write_compact(body), "application/json"};
  return request;
}

Request& Request::with_bearer(std::string token) & {
  bearer_token = std::move(token);
  return *this;
}

// The rvalue overload lets a temporary be built in one expression, as in
// `Request::get(url).with_bearer(token)`, and moved on rather than copied.
Request&& Request::with_bearer(std::string token) && {
  bearer_token = std::move(token);
  return std::move(*this);
}

std::string Error::text() const {
  switch (kind) {
    case ErrorKind::invalid_address: return "invalid request address";
    case ErrorKind::insecure_address: return "plain http is refused for hosts other than loopback";
    case ErrorKind::invalid_header: return "invalid request header";
    case ErrorKind::resolve_failed: return "error sending request: host name could not be resolved";
    case ErrorKind::connect_failed: return "error sending request: connection failed";
    case ErrorKind::certificate_rejected: return "error sending request: server certificate not trusted";
    case ErrorKind::tls_failed: return "error sending request: TLS handshake failed";
    case ErrorKind::timed_out: return "operation timed out";
    case ErrorKind::send_failed: return "error sending request";
    case ErrorKind::upload_file_unreadable: return "error sending request: upload file could not be read";
    case ErrorKind::receive_failed:
      // A receive failure reads differently once the head has arrived: then the body broke,
      // otherwise the connection ended before any answer.
      return answer_started ? "error reading response body"
                            : "error sending request: connection closed before an answer";
    case ErrorKind::body_too_large: return "response body exceeds the size limit";
    case ErrorKind::sink_failed: return "response body could not be stored";
    case ErrorKind::too_many_redirects: return "too many redirects";
    case ErrorKind::cancelled: return "request cancelled";
    case ErrorKind::other: break;
  }
  // `other` and any value outside the listed kinds fall through to the generic text.
  return "error sending request";
}

Client::Client(Runtime& runtime, Settings settings) : runtime_(&runtime) {
  auto trust = make_trust_store(settings.extra_roots_pem);
  std::shared_ptr<X509_STORE> host_trust;
  // The second store is built only when a host certificate is configured; otherwise `host_trust`
  // stays null.
  if (settings.host_certificate) {
    host_trust = make_trust_store_with_server(settings.extra_roots_pem, settings.host_certificate->pem);
  }
  config_ = std::make_shared<const Config>(Config{std::move(settings), std::move(trust), std::move(host_trust)});
}

asio::awaitable<Result> Client::send(Request request) {
  co_return co_await async_send(std::move(request), asio::use_awaitable);
}

}  // namespace common::http
