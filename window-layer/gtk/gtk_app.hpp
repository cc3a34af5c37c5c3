// The application on GTK 3 + WebKitGTK: the main loop, the asset scheme, the
// windows with their webviews, the bridge to the page, events, single-instance
// hand-over and automation by WebKitWebDriver. Every method runs on the main
// thread unless it says otherwise.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window-layer/app_config.hpp"
#include "window-layer/app_handle.hpp"
#include "window-layer/asset_table.hpp"
#include "window-layer/event_hub.hpp"
#include "window-layer/gtk/gtk_save_dialog.hpp"
#include "window-layer/plugin_calls.hpp"
#include "window-layer/trusted_certificate.hpp"
#include "window-layer/window_page.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace window_layer::gtk {

// Sent to the listeners of a window when its inner size changes: {width, height}.
inline constexpr std::string_view kWindowResizedEvent = "window://resized";

// One call of a program command from a page.
struct PageInvocation {
  std::string window;  // label of the calling window
  std::string origin;
  std::string name;
  nlohmann::json args;
  std::shared_ptr<const PageLife> page;  // the calling page: once it ends, its answer is not delivered
};

// The answer to a page call: a JSON text to resolve with, or one to reject with.
using PageAnswer = std::expected<std::string, std::string>;
// Delivers the answer; may be called from any thread, exactly once.
using PageReply = std::function<void(PageAnswer)>;
// The reply to one message, delivered only while `page` is shown (always
// without a page).
using PageReplyTo = std::function<PageReply(std::shared_ptr<const PageLife> page)>;

// Asked when a page of the window `label` starts a download of `address` (the
// request's address as text): the path to save it to, or none to cancel it.
using DownloadHook =
    std::function<std::optional<std::filesystem::path>(const std::string& label, const std::string& address)>;

struct GtkAppOptions {
  AppConfig config;
  const AssetTable* assets = nullptr;
  std::filesystem::path resource_dir;
  std::vector<std::string> launch_links;                  // deep links of this launch
  bool automation = false;                                // allow WebKitWebDriver to drive the window
  std::optional<TrustedCertificate> trusted_certificate;  // accepted for its host alone
};

class GtkApp final : public AppHandle, public WindowControl {
 public:
  // Initialises GTK; fails when there is no display or the trusted
  // certificate is no PEM certificate. Called before the program starts
  // other threads: it sets environment variables (one for the moment, one
  // that the web processes inherit).
  static std::expected<std::unique_ptr<GtkApp>, std::string> create(GtkAppOptions options);
  ~GtkApp() override;

  // The program's own commands; unknown names are the handler's to reject.
  void set_invoke_handler(std::function<void(PageInvocation, PageReply)> handler) { invoke_ = std::move(handler); }
  // Called once when the main loop starts, before any window exists; an error
  // stops the program.
  void set_setup(std::function<std::expected<void, std::string>(GtkApp&)> setup) { setup_ = std::move(setup); }
  // Whether any page of the program listens for `event` now (main thread). A
  // page whose web process ended hears nothing until it has loaded again.
  bool heard(std::string_view event) { return events_.heard(event); }
  // Asked before a window closes by the user; true keeps it open.
  void set_close_guard(std::function<bool(const std::string& label)> guard) { close_guard_ = std::move(guard); }
  // Decides every download a page starts; without a hook all are cancelled.
  void set_download_hook(DownloadHook hook) { download_hook_ = std::move(hook); }
  // Asked on the main thread for every exit request, with its code when it
  // carries one; true keeps the program running.
  void set_exit_guard(std::function<bool(std::optional<int> code)> guard) { exit_guard_ = std::move(guard); }

  // Builds a window's web view and starts loading its page without showing
  // anything: WebKit's web process starts and loads the page while the
  // program sets itself up. `create_window` with the same label shows it; a
  // program that stops before then never shows a window.
  void preload_window(const WindowConfig& window);
  // Builds and shows a window from its configuration (the preloaded one when
  // its label matches).
  std::expected<void, std::string> create_window(const WindowConfig& window);

  // Runs the main loop; returns the exit code.
  int run();

  // Any thread: runs `work` on the main thread.
  static void post(std::function<void()> work);

  // A later launch: show, un-minimise and focus "main"; pass its links on.
  void on_second_launch(const std::vector<std::string>& links);

  const AppConfig& config() const { return options_.config; }

  // AppHandle (any thread)
  std::expected<std::filesystem::path, std::string> app_data_dir() const override;
  std::expected<std::filesystem::path, std::string> app_cache_dir() const override;
  std::expected<std::filesystem::path, std::string> resource_dir() const override { return options_.resource_dir; }
  void emit(std::string_view event, const nlohmann::json& payload) override;
  void exit(int code) override;
  void show_main_window() override;
  SaveDialog& save_dialog() override { return save_dialog_; }

  // WindowControl
  std::expected<void, std::string> set_fullscreen(std::string_view label, bool value) override;
  std::expected<bool, std::string> is_fullscreen(std::string_view label) override;

  struct Window;

 private:
  explicit GtkApp(GtkAppOptions options);
  void register_asset_scheme();
  std::unique_ptr<Window> build_window(const WindowConfig& config);
  std::expected<void, std::string> trust_certificate();
  void handle_page_message(Window& window, const std::string& message, const PageReplyTo& reply_to);
  void deliver_event(const EventListener& listener, const nlohmann::json& message);
  Window* find_window(std::string_view label);
  Window* window_of(const WebKitWebView* view);

  GtkAppOptions options_;
  WebKitWebContext* context_ = nullptr;
  std::string bridge_key_;
  EventHub events_;
  DeepLinks deep_links_;
  GtkSaveDialog save_dialog_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::unique_ptr<Window> preloaded_;  // built and loading, not yet shown
  std::function<void(PageInvocation, PageReply)> invoke_;
  std::function<std::expected<void, std::string>(GtkApp&)> setup_;
  std::function<bool(const std::string&)> close_guard_;
  DownloadHook download_hook_;
  std::function<bool(std::optional<int>)> exit_guard_;
  std::atomic<int> exit_code_{0};

  friend struct GtkAppCallbacks;
};

}  // namespace window_layer::gtk
