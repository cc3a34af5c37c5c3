#include "runtime-engine/proxy/lookup.hpp"

#include <algorithm>
#include <memory>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "common/http/http_roots.hpp"
#include "common/http/transport.hpp"
#include "common/json/json_limits.hpp"
#include "common/url/url.hpp"
#include "runtime-engine/proxy/proxy_gateway.hpp"

namespace runtime_engine::proxy {

namespace {

constexpr const char* kUserAgent = "Ostrelin-IP-Detection/1.0";
constexpr long kLimitMs = 10'000;

// A lookup answer is a small object: a larger one is cut off (and refused).
constexpr std::size_t kAnswerLimit = 1 << 20;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
  auto* text = static_cast<std::string*>(body);
  if (text->size() + size * count > kAnswerLimit) return 0;
  text->append(data, size * count);
  return size * count;
}

// Adds the platform's default trust locations to the bundle libcurl loads, so
// that the lookup trusts the same store as the gateway's TLS connections; and
// for the host of the program's host certificate (the demo service of a
// loopback build), that certificate too.
CURLcode add_default_trust(CURL*, void* context, void* host_certificate) {
  auto* tls = static_cast<SSL_CTX*>(context);
  SSL_CTX_set_default_verify_paths(tls);
  if (host_certificate) {
    auto store = common::http::make_trust_store_with_server(
        "", static_cast<const common::http::HostCertificate*>(host_certificate)->pem);
    if (!store) return CURLE_SSL_CERTPROBLEM;
    SSL_CTX_set1_cert_store(tls, store.get());
    SSL_CTX_set_default_verify_paths(tls);
  }
  return CURLE_OK;
}

// The program's host certificate when `address` names its host.
std::optional<common::http::HostCertificate> host_certificate_for(const std::string& address) {
  auto certificate = common::transport::program_settings().host_certificate;
  auto parsed = common::url::parse(address);
  if (!certificate || !parsed || !parsed->host || parsed->hostname() != certificate->host) return std::nullopt;
  return certificate;
}

// One GET through `proxy_url`; the body parsed as JSON, or the client's error.
std::expected<nlohmann::json, std::string> fetch_json(const std::string& address, const std::string& proxy_url) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(std::string("failed to build the HTTP client"));
  std::string body;
  char error[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy_url.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kLimitMs);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  const auto host_certificate = host_certificate_for(address);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &add_default_trust);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, host_certificate ? &*host_certificate : nullptr);
  CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) return std::unexpected(std::string(error[0] ? error : curl_easy_strerror(code)));
  auto parsed = common::json::parse_limited(body);
  if (!parsed) return std::unexpected(std::string("error decoding response body: expected JSON"));
  return std::move(*parsed);
}

}  // namespace

boost::asio::awaitable<std::expected<nlohmann::json, RuntimeError>> lookup_proxy_exit(
    common::Runtime& runtime, const browser_protocol::ConnectionConfig& connection, const std::string& provider,
    const ProxyEndpoints& endpoints) {
  const auto& allowed = endpoints.lookup_addresses;
  if (provider.empty() || std::find(allowed.begin(), allowed.end(), provider) == allowed.end()) {
    co_return std::unexpected(unavailable("unsupported IP lookup provider"));
  }
  auto started = co_await ProxyGateway::start(connection, endpoints);
  if (!started) co_return std::unexpected(std::move(started).error());
  if (!*started) co_return std::unexpected(unavailable("account is not using a proxy"));
  std::optional<ProxyGateway> gateway = std::move(*started);
  std::string proxy_url = gateway->url();
  auto answer = co_await runtime.blocking([&] { return fetch_json(provider, proxy_url); });
  gateway.reset();
  if (!answer) co_return std::unexpected(unavailable(std::move(answer).error()));
  co_return std::move(*answer);
}

}  // namespace runtime_engine::proxy
