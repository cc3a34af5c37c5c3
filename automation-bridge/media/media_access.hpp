// A browser session's access to the organisation's media library: the
// service's API base address, the signed-in user's bearer token and a client
// of its own. The extension never sees the token; the bridge asks the service
// on its behalf.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "common/http/http_client.hpp"
#include "common/url/url.hpp"

namespace common {
class Runtime;
}

namespace automation_bridge {

// Limit of one service request, from connecting until the body has been read.
inline constexpr std::chrono::seconds kMediaRequestLimit{20};
// Largest service answer passed to the extension, in bytes.
inline constexpr std::size_t kMediaBodyLimit = 800'000;

struct MediaAccess {
  common::url::Url base;  // absolute http(s), ends in exactly one "/"
  std::string token;      // never empty
  common::http::Client client;

  // Asks the service for what one "mediaRequest" wants; gives its JSON answer
  // unchanged or the failure text for the extension.
  boost::asio::awaitable<std::expected<nlohmann::json, std::string>> request(const nlohmann::json& message) const;
};

// Checks the base address and the token and builds the client. Failures:
// "无效的平台地址" (not an absolute URL), "无效的平台连接" (not http or https,
// user information, query, fragment, or an empty token), "无法连接素材服务"
// (the client's settings cannot be made).
std::expected<MediaAccess, std::string> make_media_access(common::Runtime& runtime, std::string_view api_base_url,
                                                          std::string token);

// The failure text for a service exchange that did not give a JSON answer, or
// the answer's parsed body.
std::expected<nlohmann::json, std::string> media_answer(const common::http::Result& result);

}  // namespace automation_bridge
