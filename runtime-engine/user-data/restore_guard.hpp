// Keeping browsers off a profile while a restore replaces it.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "runtime-engine/registry/registry.hpp"

namespace runtime_engine::user_data {

// The text of a restore refused because a browser may use the profile.
inline constexpr std::string_view profile_in_use = "账号浏览器正在使用浏览器数据，无法恢复";

// Claims the account's start for the whole restore, so no browser can start
// on a half-replaced profile. Refused with `profile_in_use` while a start of
// the account is under way, its cookies are being exported, or its browser
// has not ended.
boost::asio::awaitable<std::expected<StartingGuard, std::string>> claim_profile_for_restore(RuntimeRegistry& registry,
                                                                                            std::string account_id);

}  // namespace runtime_engine::user_data
