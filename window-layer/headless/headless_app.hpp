// The application without a window: folders from the XDG rules, events handed
// to a callback. Used by the harness and by tests.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "window-layer/app_handle.hpp"

namespace window_layer {

// A save dialog answered without a person: the folder named by the environment
// variable OSTRELIN_HARNESS_SAVE_DIR receives the proposed name; without it the
// dialog is cancelled. Every request is reported as the event
// "harness-save-dialog" so tests can check what was asked.
class ScriptedSaveDialog final : public SaveDialog {
 public:
  using Report = std::function<void(const SaveDialogRequest&)>;
  explicit ScriptedSaveDialog(Report report) : report_(std::move(report)) {}
  void show(const SaveDialogRequest& request, std::function<void(std::optional<std::filesystem::path>)> done) override;

 private:
  Report report_;
};

class HeadlessApp final : public AppHandle {
 public:
  using EventSink = std::function<void(std::string_view event, const nlohmann::json& payload)>;

  HeadlessApp(std::filesystem::path resource_dir, EventSink sink)
      : resource_dir_(std::move(resource_dir)),
        sink_(std::move(sink)),
        save_dialog_([this](const SaveDialogRequest& request) { report_dialog(request); }) {}

  std::expected<std::filesystem::path, std::string> app_data_dir() const override;
  std::expected<std::filesystem::path, std::string> app_cache_dir() const override;
  std::expected<std::filesystem::path, std::string> resource_dir() const override { return resource_dir_; }
  void emit(std::string_view event, const nlohmann::json& payload) override;
  void exit(int code) override {
    exit_code_.store(code);
    if (on_exit_) on_exit_(code);
  }
  void show_main_window() override {}
  // Called (on the requesting thread) whenever `exit` is requested. Set it
  // before the application is used.
  void set_exit_handler(std::function<void(int)> on_exit) { on_exit_ = std::move(on_exit); }
  SaveDialog& save_dialog() override { return save_dialog_; }

  // The code passed to `exit`, if it was called.
  std::optional<int> exit_code() const {
    int code = exit_code_.load();
    return code == kNoExit ? std::nullopt : std::optional<int>(code);
  }

 private:
  void report_dialog(const SaveDialogRequest& request);

  static constexpr int kNoExit = -1;
  std::filesystem::path resource_dir_;
  EventSink sink_;
  std::atomic<int> exit_code_{kNoExit};
  std::function<void(int)> on_exit_;
  ScriptedSaveDialog save_dialog_;
};

}  // namespace window_layer
