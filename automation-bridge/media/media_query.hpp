// The service address that answers one "mediaRequest": the "content-media"
// list with its four query pairs, or one item by its id.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "common/url/url.hpp"

namespace automation_bridge {

// Items per list page.
inline constexpr int kMediaPageSize = 24;
// Search text used, in characters.
inline constexpr std::size_t kMediaSearchCharacters = 200;
// Highest list offset sent.
inline constexpr std::uint64_t kMediaOffsetCap = 1'000'000;

// The absolute address for `request` under `base` (which ends in "/"), or the
// refusal text: "无效的平台地址", "不支持的素材操作", "无效的素材类型",
// "缺少素材 ID" or "无效的素材 ID".
std::expected<std::string, std::string> media_endpoint(const common::url::Url& base, const nlohmann::json& request);

}  // namespace automation_bridge
