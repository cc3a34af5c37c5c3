// "mediaResponse": the bridge's answer to one "mediaRequest" of the extension.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "automation-bridge/media/media_access.hpp"

namespace automation_bridge {

// Answer to a request that arrives while too many are in progress.
inline constexpr const char* kMediaBusyText = "素材请求繁忙，请重试";

// {"data", "kind", "ok": true, "requestId"} or {"error", "kind", "ok": false,
// "requestId"}; "requestId" is the request's own (null when it has none).
nlohmann::json media_response(const nlohmann::json& request, std::expected<nlohmann::json, std::string> outcome);

// Serves one request with the access the session had when it arrived (none
// when the session has no media access).
boost::asio::awaitable<nlohmann::json> media_reply(std::shared_ptr<const MediaAccess> access, nlohmann::json request);

}  // namespace automation_bridge
