/*
 * Checks link text before handing it to kOpener. parse_external_url screens the raw bytes first,
 * then parses, and accepts only http or https URLs that have a host and no credentials.
 * open_external_url reuses that check, runs the opener on the runtime's blocking pool and reports
 * success only when the opener exits successfully. open_platform_authorization takes only https
 * addresses whose exact host and path are listed in kAuthorizationPages, and it returns as soon as
 * the opener has started. Every failure is a user-facing string, and the opener always gets the
 * parsed URL's href() rather than the raw text.
 */
#include "apps/desktop/shell/platform/external_url.hpp"

#include <array>

#include "common/process/process.hpp"

namespace shell::platform {

namespace {

// Counted in bytes of the raw text, before any parsing.
constexpr std::size_t kMaxLength = 8192;

// Both fields must match exactly; nothing is compared by prefix or case-folding.
struct AuthorizationPage {
  std::string_view host;
  std::string_view path;
};

// The platforms' public authorization pages.
constexpr std::array<AuthorizationPage, 2> kAuthorizationPages{{
    {"www.instagram.com", "/oauth/authorize"},
    {"www.tiktok.com", "/v2/auth/authorize/"},
}};

// A code point below U+0020, or from U+007F to U+009F (U+0080..U+009F are
// the two-byte sequences C2 80..C2 9F).
bool has_control_character(std::string_view text) {
  // Works byte by byte without decoding UTF-8, so "a\xc2\x85" is flagged at i = 1 while
  // "a\xc2\xa0" passes. A 0xC2 in the last position has no following byte and is not flagged.
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

bool is_authorization_page(const common::url::Url& url) {
  // Any explicit port or fragment is refused. The query is not inspected, so the authorization
  // request's parameters pass through.
  if (url.scheme != "https" || !url.host || url.has_credentials() || url.port || url.fragment) return false;
  for (const auto& page : kAuthorizationPages) {
    // A trailing-slash difference is enough to reject: "/oauth/authorize/" does not match the
    // first entry.
    if (*url.host == page.host && url.path == page.path) return true;
  }
  return false;
}

}  // namespace

std::expected<common::url::Url, std::string> parse_external_url(std::string_view text) {
  // The size and control-character checks run on the raw text, so the parser never sees oversized
  // input or control bytes. Both cases give the same message as a parse failure.
  if (text.size() > kMaxLength || has_control_character(text)) return std::unexpected(std::string("链接格式无效"));
  auto url = common::url::parse(text);
  if (!url) return std::unexpected(std::string("链接格式无效"));
  // Checked on the parsed result, so the scheme and host are compared as the parser reports them,
  // not as typed.
  if ((url->scheme != "http" && url->scheme != "https") || !url->host || url->has_credentials())
    return std::unexpected(std::string("仅支持 HTTP 或 HTTPS 网页链接"));
  return *url;
}

boost::asio::awaitable<std::expected<void, std::string>> open_external_url(common::Runtime& runtime,
                                                                           std::string_view text) {
  auto url = parse_external_url(text);
  if (!url) co_return std::unexpected(url.error());
  // The href is copied into the lambda by value because the lambda runs on the blocking pool while
  // this coroutine is suspended.
  const std::string href = url->href();
  auto run_opener = [href] {
    // The lambda answers false if the start fails, and also if the wait fails or the exit is not
    // successful.
    auto pid = common::process::start(std::string(kOpener), {href});
    if (!pid) return false;
    auto status = common::process::wait(*pid);
    return status && common::process::exited_successfully(*status);
  };
  bool opened = false;
  // An exception from the blocking pool gives the "retry" message. A false result (start failed or
  // unsuccessful exit) gives the "check the default browser" message instead.
  try {
    opened = co_await runtime.blocking(std::move(run_opener));
  } catch (const std::exception&) {
    co_return std::unexpected(std::string("无法打开链接，请重试"));
  }
  if (!opened) co_return std::unexpected(std::string("无法打开链接，请检查系统默认浏览器后重试"));
  co_return std::expected<void, std::string>{};
}

std::expected<void, std::string> open_platform_authorization(common::Runtime& runtime, std::string_view text) {
  auto url = common::url::parse(text);
  if (!url) return std::unexpected(std::string("授权地址无效"));
  if (!is_authorization_page(*url)) return std::unexpected(std::string("不允许的授权地址"));
  // This function is not a coroutine and does not wait for the opener. It returns once the process
  // has started, and the wait is posted below.
  auto pid = common::process::start(std::string(kOpener), {url->href()});
  if (!pid) return std::unexpected(std::string("无法打开授权页面，请检查默认浏览器"));
  // Collect the child's end so it never lingers as a zombie.
  runtime.post_blocking([pid = *pid] { (void)common::process::wait(pid); });
  return {};
}

}  // namespace shell::platform
