/*
 * Builds the service and storage HTTP clients for profile sync and turns their outcomes into
 * user-facing messages. Service calls go through `call`, which adds the bearer token and a 1 MiB
 * answer cap, then `checked`. Storage transfers go through `transfer`, which checks the address,
 * method and headers the service supplied before sending. The storage client sends no token,
 * follows no redirects and allows plain HTTP only to loopback. The free helpers validate ids and
 * URLs and build refusal texts.
 */
#include "runtime-engine/user-data/client.hpp"

#include <algorithm>

#include "common/http/http_status.hpp"
#include "common/http/transport.hpp"
#include "common/json/json_limits.hpp"
#include "common/url/url.hpp"
#include "runtime-engine/user-data/records.hpp"

namespace runtime_engine::user_data {

namespace {

namespace http = common::http;

// Set as the total timeout of both the service client and the storage client in `create`.
constexpr std::chrono::seconds request_limit{120};
// The service's records are small: a larger answer is refused as unreadable
// instead of being held in memory.
constexpr std::uint64_t kAnswerLimit = 1 << 20;

std::string status_text(int status) { return http::status_line(status); }

// An empty id is refused. Otherwise every character must be a hexadecimal digit in either case or
// "-": "a1-B2" passes, "a1_b2" fails, so the id can be placed as a path segment as it is.
bool is_account_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

// Compares byte by byte, lowering only A-Z, so "Authorization" equals "authorization". Strings of
// different lengths are never equal.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The reason a refused answer gives: its JSON "message" text, else a fixed one.
std::string refusal_reason(std::string_view body) {
  // A body that does not parse, is not an object, or lacks a string "message" member falls back to
  // the fixed text below.
  const auto parsed = common::json::parse_limited(body);
  if (parsed && parsed->is_object()) {
    auto message = parsed->find("message");
    if (message != parsed->end() && message->is_string()) return message->get<std::string>();
  }
  return "浏览器数据服务拒绝请求";
}

// Forms the reason followed by the status line in full-width parentheses, the shape of every
// refusal message here.
std::string refused(std::string_view reason, int status) {
  return std::string(reason) + "（" + status_text(status) + "）";
}

// Only the exact schemes "http" and "https" pass; "ftp" or "file" addresses are refused.
bool is_web_url(const common::url::Url& url) { return url.scheme == "http" || url.scheme == "https"; }

}  // namespace

std::expected<UserDataSync, std::string> UserDataSync::create(common::Runtime& runtime, std::string_view api_base_url,
                                                              std::string auth_token) {
  // The token is checked before the address, so a missing login is reported even when the address
  // is also bad.
  if (auth_token.empty()) return std::unexpected(std::string("请先登录，再同步浏览器数据"));
  auto parsed = common::url::parse(api_base_url);
  if (!parsed || !is_web_url(*parsed)) return std::unexpected(std::string("浏览器数据服务地址无效"));

  // A failure to build the service client passes its own message through unchanged.
  auto service = common::transport::api_client_builder();
  if (!service) return std::unexpected(service.error());
  service->total_timeout = request_limit;
  http::Settings storage = common::transport::program_settings();
  // With no redirects, a storage request can only reach the address `transfer` has checked.
  storage.max_redirects = 0;
  storage.total_timeout = request_limit;
  // The archive holds the account's cookies: it never travels unencrypted
  // beyond this machine.
  storage.plain_http = http::PlainHttp::loopback_only;

  std::string base(api_base_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return UserDataSync(runtime, std::move(base), std::move(auth_token), std::move(*service), std::move(storage));
}

UserDataSync::UserDataSync(common::Runtime& runtime, std::string base, std::string token, http::Settings service,
                           http::Settings storage)
    : runtime_(&runtime),
      base_(std::move(base)),
      token_(std::move(token)),
      service_(runtime, std::move(service)),
      storage_(runtime, std::move(storage)) {}

// For example, id "abc-1" with suffix "uploads" gives base + "/accounts/abc-1/user-data/uploads".
// An invalid id fails before any text is built.
std::expected<std::string, std::string> UserDataSync::endpoint(std::string_view account_id,
                                                               std::string_view suffix) const {
  if (!is_account_id(account_id)) return std::unexpected(std::string("账号 ID 无效"));
  return base_ + "/accounts/" + std::string(account_id) + "/user-data/" + std::string(suffix);
}

std::expected<http::Response, std::string> UserDataSync::checked(http::Result outcome) {
  // A failed exchange is sorted three ways. A 2xx answer that exceeded the body cap is reported as
  // undecodable. A non-2xx answer that had started is a refusal with the fixed reason, since its
  // body is incomplete. Anything else is a network failure carrying the client's error text.
  if (!outcome) {
    const bool accepted = outcome.error().status >= 200 && outcome.error().status <= 299;
    if (outcome.error().kind == http::ErrorKind::body_too_large && accepted)
      return std::unexpected(std::string(kDecodingFailed));
    // A refused answer whose body broke off still counts as refused.
    if (outcome.error().answer_started && !(outcome.error().status >= 200 && outcome.error().status <= 299)) {
      return std::unexpected(refused("浏览器数据服务拒绝请求", outcome.error().status));
    }
    return std::unexpected("浏览器数据网络请求失败：" + outcome.error().text());
  }
  if (outcome->success()) return std::move(*outcome);
  // A complete non-2xx answer uses the body's "message", when it has one, as the reason.
  return std::unexpected(refused(refusal_reason(outcome->body), outcome->status));
}

Sync<http::Response> UserDataSync::call(http::Request request) {
  // Every service request is stamped here, so callers never set the token or the size cap
  // themselves.
  request.bearer_token = token_;
  request.max_body_bytes = kAnswerLimit;
  co_return checked(co_await service_.send(std::move(request)));
}

Sync<http::Response> UserDataSync::transfer(std::string expected_method, Transfer transfer,
                                            std::optional<std::string> body, http::Sink sink) {
  const std::string invalid_address = "存储传输地址无效";
  auto url = common::url::parse(transfer.url);
  // Addresses carrying user credentials are refused along with non-web schemes, so a storage
  // request carries no login from the record.
  if (!url || !is_web_url(*url) || url->has_credentials()) {
    co_return std::unexpected(invalid_address);
  }
  // The comparison is exact and case-sensitive: a record saying "put" fails a "PUT" transfer.
  if (transfer.method != expected_method) co_return std::unexpected(invalid_address);

  http::Request request;
  request.method = std::string(expected_method);
  // The request uses the parsed URL's href rather than the record's raw text.
  request.url = url->href();
  for (const auto& [name, value] : transfer.headers) {
    // Any Authorization or Cookie header, in any letter case, fails the whole transfer rather than
    // being dropped. The storage request therefore carries no credentials from the service record.
    if (ascii_equal_ignoring_case(name, "authorization") || ascii_equal_ignoring_case(name, "cookie")) {
      co_return std::unexpected(std::string("存储传输头无效"));
    }
    request.headers.push_back({name, value});
  }
  // Only uploads pass a body; downloads leave it unset and read through `sink`.
  if (body) request.body = http::Bytes{std::move(*body), std::nullopt};
  request.sink = std::move(sink);

  auto outcome = co_await storage_.send(std::move(request));
  if (!outcome) {
    const auto& error = outcome.error();
    // No answer at all: the client's error text is reported.
    if (!error.answer_started) co_return std::unexpected("存储直传请求失败：" + error.text());
    if (!(error.status >= 200 && error.status <= 299)) {
      co_return std::unexpected("存储直传失败（" + status_text(error.status) + "），请重试同步");
    }
    // The body broke off: the client's own text, which never names the address.
    co_return std::unexpected(error.text());
  }
  if (!outcome->success())
    co_return std::unexpected("存储直传失败（" + status_text(outcome->status) + "），请重试同步");
  co_return std::move(*outcome);
}

}  // namespace runtime_engine::user_data
