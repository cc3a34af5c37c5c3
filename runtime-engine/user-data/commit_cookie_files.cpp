// The commit's use of the cookie snapshot: the export through a headless
// browser, and the record of the local cookie store after a failed export.
#include "runtime-engine/cookies/cookies.hpp"
#include "runtime-engine/user-data/commit_cookie_export.hpp"

namespace runtime_engine::user_data {

boost::asio::awaitable<std::expected<void, RuntimeError>> export_profile_cookies(
    BrowserLauncher& launcher, std::shared_ptr<const browser_protocol::StartAccountRequest> request) {
  auto exported = co_await cookies::export_cookies(launcher, *request);
  co_return exported;
}

std::expected<void, RuntimeError> keep_local_cookie_store(const std::filesystem::path& profile) {
  return cookies::keep_local_store(profile);
}

}  // namespace runtime_engine::user_data
