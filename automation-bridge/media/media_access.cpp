/*
 * Builds a MediaAccess from a platform base address and a bearer token. It also turns one media
 * request into an authorised GET whose outcome is either the parsed JSON body or a failure text
 * for the extension. make_media_access normalises and checks the address before it builds an HTTP
 * client with a total time limit. request gets the URL from media_endpoint, caps the body size and
 * sends the GET, then hands the result to media_answer, which maps transport failures and status
 * codes to texts.
 */
#include "automation-bridge/media/media_access.hpp"

#include <fmt/format.h>

#include "automation-bridge/media/media_query.hpp"
#include "common/http/transport.hpp"
#include "common/json/json_fast.hpp"

namespace automation_bridge {

namespace {

using Json = nlohmann::json;

std::expected<Json, std::string> failed(const char* text) { return std::unexpected(std::string(text)); }

}  // namespace

std::expected<MediaAccess, std::string> make_media_access(common::Runtime& runtime, std::string_view api_base_url,
                                                          std::string token) {
  std::string normalised(api_base_url);
  while (!normalised.empty() && normalised.back() == '/') normalised.pop_back();
  normalised.push_back('/');
  auto base = common::url::parse(normalised);
  if (!base) return std::unexpected(std::string("无效的平台地址"));
  if ((base->scheme != "http" && base->scheme != "https") || base->has_credentials() || base->query || base->fragment ||
      token.empty()) {
    return std::unexpected(std::string("无效的平台连接"));
  }
  auto settings = common::transport::api_client_builder();
  if (!settings) return std::unexpected(std::string("无法连接素材服务"));
  // The limit covers everything from connecting to reading the body, so one service call lasts at
  // most 20 seconds.
  settings->total_timeout = kMediaRequestLimit;
  return MediaAccess{std::move(*base), std::move(token), common::http::Client(runtime, std::move(*settings))};
}

std::expected<Json, std::string> media_answer(const common::http::Result& result) {
  // With no answer begun there is no status to report, so the generic retry text is given.
  if (!result && !result.error().answer_started) return failed("素材服务连接失败，请重试");
  // A failed result whose answer had started still carries its status, so a 401 or non-2xx is
  // reported as such even if its body then failed.
  const int status = result ? result->status : result.error().status;
  if (status == 401) return failed("平台登录已过期，请回到 Ostrelin 登录并重新打开浏览器");
  // Any status outside 200–299 is shown with its number, e.g. 403 gives the access text ending in
  // （403）.
  if (status < 200 || status > 299) return std::unexpected(fmt::format("无法访问当前团队素材（{}）", status));
  // Reached only with a 2xx status whose body failed, either past kMediaBodyLimit or unreadable
  // for another reason.
  if (!result) {
    return result.error().kind == common::http::ErrorKind::body_too_large ? failed("素材响应过大")
                                                                          : failed("素材响应读取失败");
  }
  auto body = common::json::parse_fast(result->body);
  if (!body) return failed("素材响应无效");
  return std::move(*body);
}

boost::asio::awaitable<std::expected<Json, std::string>> MediaAccess::request(const Json& message) const {
  auto endpoint = media_endpoint(base, message);
  if (!endpoint) co_return std::unexpected(std::move(endpoint).error());
  auto request = common::http::Request::get(std::move(*endpoint)).with_bearer(token);
  request.max_body_bytes = kMediaBodyLimit;
  common::http::Client sender = client;  // shares the settings and trust store
  auto sending = sender.send(std::move(request));
  auto result = co_await std::move(sending);
  co_return media_answer(result);
}

}  // namespace automation_bridge
