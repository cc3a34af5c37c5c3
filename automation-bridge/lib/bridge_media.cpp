// The bridge's media table: configuring and clearing a session's access to the
// media library.
#include "automation-bridge/lib/bridge.hpp"
#include "automation-bridge/lib/inner.hpp"

namespace automation_bridge {

namespace asio = boost::asio;

asio::awaitable<std::expected<void, std::string>> Bridge::configure_media(common::Runtime& runtime,
                                                                          std::string session_id,
                                                                          std::string api_base_url,
                                                                          std::string auth_token) {
  // When the access cannot be made, its error text is returned as it is and the table is left
  // untouched, so any earlier access of the session stays.
  auto access = make_media_access(runtime, api_base_url, std::move(auth_token));
  if (!access) co_return std::unexpected(std::move(access).error());
  // Shared and const so that media tasks already started keep the access they copied, even after
  // it is replaced or cleared.
  auto shared = std::make_shared<const MediaAccess>(std::move(*access));
  {
    std::lock_guard lock(inner_->media.mutex);
    // Replaces any earlier access of the session; the lock covers only the table change.
    inner_->media.map.insert_or_assign(std::move(session_id), std::move(shared));
  }
  co_return std::expected<void, std::string>{};
}

asio::awaitable<void> Bridge::clear_media(std::string session_id) {
  std::lock_guard lock(inner_->media.mutex);
  // A session without access is left as it is.
  inner_->media.map.erase(session_id);
  co_return;
}

}  // namespace automation_bridge
