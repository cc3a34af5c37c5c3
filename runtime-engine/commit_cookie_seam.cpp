// Stand-ins for the cookie module's snapshot export and local-store record,
// which this build does not have yet: the export reports that it cannot run
// (so the commit goes on with what the profile holds) and nothing is recorded.
#include "runtime-engine/commit_cookie_export.hpp"

namespace runtime_engine::user_data {

boost::asio::awaitable<std::expected<void, RuntimeError>> export_profile_cookies(
    BrowserLauncher&, std::shared_ptr<const browser_protocol::StartAccountRequest>) {
  co_return std::unexpected(RuntimeError::cookie_sync_failed("cookie snapshot export is not available"));
}

void keep_local_cookie_store(const std::filesystem::path&) {}

}  // namespace runtime_engine::user_data
