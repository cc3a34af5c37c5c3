// The update check: whether the service still offers exactly the release the
// front end chose, as a record the download and the installation can use.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "apps/desktop/shell/context/deployment.hpp"
#include "apps/desktop/shell/updates/update_record.hpp"
#include "common/async/runtime.hpp"

namespace shell::updates {

inline constexpr std::string_view kNoUpdateKeyText = "此安装包未配置自动更新，请手动下载安装";
inline constexpr std::string_view kInvalidReleaseText = "版本标识无效";
inline constexpr std::string_view kNotHttpsText = "更新服务必须使用 HTTPS";
inline constexpr std::string_view kNotOfferedText = "该更新已撤回、暂停或当前版本已改变，请重新检查";

// The address of `path` below the service base address with the query
// platform, version, osVersion and releaseId (the id exactly as given, after
// it was found to be a UUID).
std::expected<std::string, std::string> endpoint(const Deployment& deployment, std::string_view path,
                                                 std::string_view release_id);

// Fetches the manifest for `release_id` (60 s limit) and answers the offered
// update, or the text of why there is none.
boost::asio::awaitable<std::expected<UpdateRecord, std::string>> check_update(common::Runtime& runtime,
                                                                              const Deployment& deployment,
                                                                              const std::string& release_id);

}  // namespace shell::updates
