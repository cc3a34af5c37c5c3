// The application without a window: folders from the XDG rules, events handed
// to a callback. Used by the harness and by tests.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "window-layer/app_handle.hpp"

namespace window_layer {

class HeadlessApp final : public AppHandle {
 public:
  using EventSink = std::function<void(std::string_view event, const nlohmann::json& payload)>;

  HeadlessApp(std::filesystem::path resource_dir, EventSink sink)
      : resource_dir_(std::move(resource_dir)), sink_(std::move(sink)) {}

  std::expected<std::filesystem::path, std::string> app_data_dir() const override;
  std::expected<std::filesystem::path, std::string> app_cache_dir() const override;
  std::expected<std::filesystem::path, std::string> resource_dir() const override { return resource_dir_; }
  void emit(std::string_view event, const nlohmann::json& payload) override;
  void exit(int code) override { exit_code_.store(code); }

  // The code passed to `exit`, if it was called.
  std::optional<int> exit_code() const {
    int code = exit_code_.load();
    return code == kNoExit ? std::nullopt : std::optional<int>(code);
  }

 private:
  static constexpr int kNoExit = -1;
  std::filesystem::path resource_dir_;
  EventSink sink_;
  std::atomic<int> exit_code_{kNoExit};
};

}  // namespace window_layer
