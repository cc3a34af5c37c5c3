// The running application as commands and start-up see it: its folders, its
// events to the front end, and its exit. The GTK backend and the headless
// backend (tests) each implement it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "window-layer/save_dialog.hpp"

namespace window_layer {

// Exit code that marks a restart: an exit request carrying it is not announced
// to the front end.
inline constexpr int kRestartExitCode = 2147483647;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The per-user application data folder (not created here).
  virtual std::expected<std::filesystem::path, std::string> app_data_dir() const = 0;
  // The per-user cache folder (not created here).
  virtual std::expected<std::filesystem::path, std::string> app_cache_dir() const = 0;
  // The folder of the program's bundled resources.
  virtual std::expected<std::filesystem::path, std::string> resource_dir() const = 0;

  // Sends an event with a JSON payload to every window.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;

  // The native save dialog.
  virtual SaveDialog& save_dialog() = 0;

  // Asks to end the application with `code` once the current work is done;
  // the backend's exit guard may keep it running.
  virtual void exit(int code) = 0;

  // Shows the window "main", un-minimised, and gives it the keyboard focus;
  // nothing when there is no such window.
  virtual void show_main_window() = 0;
};

}  // namespace window_layer
