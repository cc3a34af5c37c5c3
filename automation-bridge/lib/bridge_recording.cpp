// The bridge's recorder table: arming a session's recording.
#include "automation-bridge/lib/bridge.hpp"
#include "automation-bridge/lib/inner.hpp"

namespace automation_bridge {

namespace asio = boost::asio;

asio::awaitable<std::expected<void, std::string>> Bridge::arm_recording(std::string session_id,
                                                                        std::filesystem::path path, Json document) {
  auto guard = co_await inner_->recorders.mutex.lock();
  auto& recorders = inner_->recorders.map;
  auto found = recorders.find(session_id);
  if (found != recorders.end()) {
    // A batch being stored may be finishing the recording: its outcome decides.
    auto stored = co_await found->second->lock.lock();
    if (!found->second->recorder.finished()) co_return std::unexpected(std::string("recording already active"));
  }
  recorders.insert_or_assign(std::move(session_id),
                             std::make_shared<RecorderSlot>(Recorder(std::move(path), std::move(document))));
  co_return std::expected<void, std::string>{};
}

}  // namespace automation_bridge
