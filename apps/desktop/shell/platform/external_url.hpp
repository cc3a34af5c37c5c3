// Opening pages in the user's default browser (through the desktop's opener,
// `xdg-open`, with the normalised address as its only argument).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "common/async/runtime.hpp"
#include "common/url/url.hpp"

namespace shell::platform {

// The program that hands an address to the default browser.
inline constexpr std::string_view kOpener = "xdg-open";

// Checks an outside link: at most 8,192 bytes, no control characters, a URL
// with scheme http or https, a host and no credentials. Fails with the text
// shown to the user.
std::expected<common::url::Url, std::string> parse_external_url(std::string_view text);

// Checks the link, runs the opener on the blocking pool and waits for it.
// Fails with the text shown to the user.
boost::asio::awaitable<std::expected<void, std::string>> open_external_url(common::Runtime& runtime,
                                                                           std::string_view text);

// Checks that `text` is one of the platforms' authorization pages and starts
// the opener without waiting (its end is collected on the blocking pool).
std::expected<void, std::string> open_platform_authorization(common::Runtime& runtime, std::string_view text);

}  // namespace shell::platform
