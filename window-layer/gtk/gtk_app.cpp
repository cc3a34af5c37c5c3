#include "window-layer/gtk/gtk_app.hpp"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <openssl/rand.h>
#include <webkit2/webkit2.h>

#include "common/io/paths.hpp"
#include "window-layer/asset_scheme.hpp"
#include "window-layer/gtk/allocator_rounds.hpp"
#include "window-layer/gtk/bridge_script.hpp"
#include "window-layer/gtk/window_background.hpp"
#include "window-layer/page_origin.hpp"

namespace window_layer::gtk {

struct GtkApp::Window {
  GtkApp* app = nullptr;
  std::string label;
  GtkWidget* widget = nullptr;
  WebKitWebView* view = nullptr;
  bool fullscreen = false;
  int width = 0;
  int height = 0;
  WindowPage page;  // the page the view shows now
};

namespace {

std::string random_key() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the bridge key");
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

// A page's call waiting for its answer. The answer goes back as one JSON
// string, made in the context of the page's own message (the page's bridge
// parses it): a string crosses into the page without WebKit walking the
// properties of an object, and no second script engine is involved.
//
// The context is a wrapper WebKit makes for a message and keeps only while
// someone holds it; the next message on the main thread looks the same
// wrapper up while it lives. So the wrapper, the values made in it and the
// reply object are touched and released on the main thread only: a release
// on another thread can tear the wrapper down while the main thread hands it
// to the next message. Made, answered and destroyed on the main thread.
class ReplyHolder {
 public:
  ReplyHolder(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ReplyHolder() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  ReplyHolder(const ReplyHolder&) = delete;
  ReplyHolder& operator=(const ReplyHolder&) = delete;

  void answer(const PageAnswer& answer) {
    send(answer ? "{\"ok\":" + *answer + "}" : "{\"err\":" + answer.error() + "}");
  }

  // Tells the bridge of a page that the window no longer shows that the call
  // never settles: nothing of that page runs on. (A reply left unsent would
  // resolve the call with undefined.)
  void page_ended() { send("{\"ended\":true}"); }

 private:
  void send(const std::string& envelope) {
    JSCValue* value = jsc_value_new_string(context_, envelope.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// Shared ownership of a pending reply that any thread may hold and drop: the
// last owner's release is posted to the main thread (and runs at once when
// that is where it is dropped).
std::shared_ptr<ReplyHolder> hold_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  return std::shared_ptr<ReplyHolder>(new ReplyHolder(reply, context),
                                      [](ReplyHolder* pending) { GtkApp::post([pending] { delete pending; }); });
}

// The life of a page that is no longer shown: a reply for it tells the
// page's bridge so instead of answering.
std::shared_ptr<const PageLife> ended_page() {
  static const std::shared_ptr<const PageLife> ended = [] {
    auto life = std::make_shared<PageLife>();
    life->end();
    return life;
  }();
  return ended;
}

std::filesystem::path download_dir() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// GTK's start-up without its probe of the display's OpenGL visuals: the
// windows draw on the CPU, and the probe loads and starts the GL driver (a
// quarter of a second with a software renderer) before the first window can
// exist. A GDK_GL the user set is kept; the one set here is gone again before
// any process is started, so none inherits it.
bool init_gtk_without_gl() {
  const bool chosen = g_getenv("GDK_GL") != nullptr;
  if (!chosen) g_setenv("GDK_GL", "disable", TRUE);
  const bool opened = gtk_init_check(nullptr, nullptr);
  if (!chosen) g_unsetenv("GDK_GL");
  return opened;
}

// JavaScriptCore marks its heap with a helper thread per core, and the page
// collects its small heap about once a second, after its polls: on eight
// cores that woke eight threads of the web process several times a second
// for nothing. Two markers do the work of a heap this size. A value the user
// set is kept; the web processes inherit the variable.
void limit_heap_markers() {
  if (!g_getenv("JSC_numberOfGCMarkers")) g_setenv("JSC_numberOfGCMarkers", "2", TRUE);
}

// The module of the window's web processes (page-extension/), beside the
// program; a program without it runs with WebKit's own defaults there.
void load_page_extensions(WebKitWebContext* context) {
  const auto program = common::paths::running_program();
  if (!program) return;
  const auto folder = program->parent_path() / "page-extensions";
  std::error_code error;
  if (std::filesystem::is_directory(folder, error))
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

}  // namespace

struct GtkAppCallbacks {
  static void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    auto answer = answer_asset_request(*app->options_.assets, app->options_.config.csp,
                                       webkit_uri_scheme_request_get_path(request));
    if (!answer) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto* body = new std::string(std::move(answer->body));
    GInputStream* stream =
        g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()), [](gpointer) {});
    g_object_set_data_full(G_OBJECT(stream), "body", body, [](gpointer p) { delete static_cast<std::string*>(p); });
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer->media_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer->media_type.c_str());
    if (answer->content_security_policy) {
      soup_message_headers_append(headers, "Content-Security-Policy", answer->content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  static gboolean page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
    auto* window = static_cast<GtkApp::Window*>(data);
    char* json = jsc_value_to_json(value, 0);
    std::string text = json ? json : "null";
    g_free(json);
    auto pending = hold_reply(reply, jsc_value_get_context(value));
    window->app->handle_page_message(*window, text, [pending](std::shared_ptr<const PageLife> page) -> PageReply {
      return [pending, page = std::move(page)](PageAnswer answer) {
        // A page the window no longer shows gets no answer: its code, which
        // could still reach the window's next page, waits for good.
        GtkApp::post([pending, page, answer = std::move(answer)] {
          if (!page || page->shown()) {
            pending->answer(answer);
          } else {
            pending->page_ended();
          }
        });
      };
    });
    return TRUE;
  }

  // Another document replaces the page (a reload, a navigation): the page
  // shown until now ends with its listeners. A change of the address's
  // fragment keeps the document and commits nothing.
  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* window = static_cast<GtkApp::Window*>(data);
    if (window->page.replaced()) window->app->events_.forget_window(window->label);
  }

  // New windows are never opened for a page. The main frame never shows a page
  // of another origin: WebKitGTK names the main frame only once the response
  // arrives, so that is where such a navigation is dropped (sub-frames may load
  // what the security policy lets them).
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      std::cerr << "window layer: refused to open a new window for " << page_origin(uri ? uri : "") << '\n';
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    std::string origin = page_origin(uri ? uri : "");
    if (origin == kAppOrigin) return FALSE;
    std::cerr << "window layer: refused navigation of the main frame to " << origin << '\n';
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static gboolean window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<GtkApp::Window*>(data)->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
  }

  static gboolean configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* window = static_cast<GtkApp::Window*>(data);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    if (width != window->width || height != window->height) {
      window->width = width;
      window->height = height;
      window->app->events_.emit_to(window->label, kWindowResizedEvent, {{"width", width}, {"height", height}});
    }
    return FALSE;
  }

  // The window's web process ended (killed, out of memory): the page is gone
  // with its listeners, and the front end is loaded again.
  static void page_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* window = static_cast<GtkApp::Window*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "crashed";
    std::cerr << "window layer: the web process of window " << window->label << " " << why
              << "; loading the front end again\n";
    window->page.replaced();
    window->app->events_.forget_window(window->label);
    webkit_web_view_reload(view);
  }

  static gboolean close_request(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<GtkApp::Window*>(data);
    if (window->app->close_guard_ && window->app->close_guard_(window->label)) return TRUE;
    window->app->exit(0);
    return TRUE;
  }

  // A download goes ahead only where the hook names a path: the user chose it
  // in the save dialog and confirmed replacing a file that is there. Every
  // other download is cancelled before anything is written.
  static void download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
    GtkApp::Window* window = app->window_of(webkit_download_get_web_view(download));
    std::optional<std::filesystem::path> path;
    if (window && address && app->download_hook_) path = app->download_hook_(window->label, address);
    char* destination = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
    if (!destination) {
      std::cerr << "window layer: cancelled a download without a reserved save destination\n";
      webkit_download_cancel(download);
      return;
    }
    webkit_download_set_allow_overwrite(download, TRUE);
    g_signal_connect_data(
        download, "decide-destination", G_CALLBACK(decide_destination), destination,
        [](gpointer uri, GClosure*) { g_free(uri); }, GConnectFlags(0));
    g_signal_connect(download, "failed", G_CALLBACK(download_failed), nullptr);
  }

  static gboolean decide_destination(WebKitDownload* download, gchar*, gpointer destination) {
    webkit_download_set_destination(download, static_cast<const char*>(destination));
    return TRUE;
  }

  static void download_failed(WebKitDownload*, GError* error, gpointer) {
    std::cerr << "window layer: download failed: " << error->message << '\n';
  }

  static WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data) {
    auto* window = static_cast<GtkApp*>(data)->find_window("main");
    return window ? window->view : nullptr;
  }

  static void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->options_.config.product_name.c_str());
    const common::semver::Version& v = app->options_.config.parsed_version;
    webkit_application_info_set_version(info, v.major, v.minor, v.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), app);
  }
};

std::expected<std::unique_ptr<GtkApp>, std::string> GtkApp::create(GtkAppOptions options) {
  if (!init_gtk_without_gl()) return std::unexpected(std::string("cannot open a display for the window"));
  limit_heap_markers();
  lengthen_scavenger_rounds();
  std::unique_ptr<GtkApp> app(new GtkApp(std::move(options)));
  if (auto trusted = app->trust_certificate(); !trusted) return std::unexpected(trusted.error());
  return app;
}

std::expected<void, std::string> GtkApp::trust_certificate() {
  if (!options_.trusted_certificate) return {};
  const TrustedCertificate& trusted = *options_.trusted_certificate;
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_pem(trusted.pem.c_str(), -1, &error);
  if (!certificate) {
    std::string reason = error ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected("the trusted service certificate is unreadable: " + reason);
  }
  webkit_web_context_allow_tls_certificate_for_host(context_, certificate, trusted.host.c_str());
  g_object_unref(certificate);
  return {};
}

GtkApp::GtkApp(GtkAppOptions options)
    : options_(std::move(options)),
      bridge_key_(random_key()),
      events_(
          [this](const EventListener& listener, const nlohmann::json& message) { deliver_event(listener, message); }),
      save_dialog_([this](const std::string& label) -> GtkWindow* {
        Window* window = find_window(label);
        return window ? GTK_WINDOW(window->widget) : nullptr;
      }) {
  deep_links_.set(options_.launch_links);
  auto data = app_data_dir();
  auto cache = app_cache_dir();
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data ? (*data / "webview").c_str() : nullptr,
                                      "base-cache-directory", cache ? (*cache / "webview").c_str() : nullptr, nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  load_page_extensions(context_);
  register_asset_scheme();
  g_signal_connect(context_, "download-started", G_CALLBACK(GtkAppCallbacks::download_started), this);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(GtkAppCallbacks::automation_started), this);
  }
}

GtkApp::~GtkApp() {
  for (auto& [label, window] : windows_) {
    if (window->widget) gtk_widget_destroy(window->widget);
  }
  if (preloaded_) gtk_widget_destroy(preloaded_->widget);
  if (context_) g_object_unref(context_);
}

void GtkApp::register_asset_scheme() {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), GtkAppCallbacks::serve_asset, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::unique_ptr<GtkApp::Window> GtkApp::build_window(const WindowConfig& config) {
  auto window = std::make_unique<Window>();
  window->app = this;
  window->label = config.label;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string handler(kBridgeHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(GtkAppCallbacks::page_message), window.get());
  std::string source = bridge_script(config.label, bridge_key_);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  window->view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                   "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The pages are forms, lists and a graph editor drawn with CSS: nothing that
  // needs the GPU. Composited (OpenGL) drawing costs the web process its GL
  // set-up before the first picture (over a second with Mesa's software
  // renderer, where there is no GPU) and about 80 MB; the page is drawn on
  // the CPU instead. Video still plays.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GdkRGBA background;
  const bool painted = !config.background_color.empty() && gdk_rgba_parse(&background, config.background_color.c_str());
  if (painted) webkit_web_view_set_background_color(window->view, &background);
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(GtkAppCallbacks::decide_policy), this);
  g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(GtkAppCallbacks::page_ended), window.get());
  g_signal_connect(window->view, "load-changed", G_CALLBACK(GtkAppCallbacks::load_changed), window.get());

  window->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (painted) set_window_background(window->widget, background);
  GtkWindow* gtk_window = GTK_WINDOW(window->widget);
  gtk_window_set_title(gtk_window, config.title.c_str());
  gtk_window_set_default_size(gtk_window, config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window->widget), GTK_WIDGET(window->view));
  g_signal_connect(window->widget, "delete-event", G_CALLBACK(GtkAppCallbacks::close_request), window.get());
  g_signal_connect(window->widget, "configure-event", G_CALLBACK(GtkAppCallbacks::configure), window.get());
  g_signal_connect(window->widget, "window-state-event", G_CALLBACK(GtkAppCallbacks::window_state), window.get());

  std::string url = fmt::format("{}/{}", kAppOrigin, config.url);
  webkit_web_view_load_uri(window->view, url.c_str());
  return window;
}

void GtkApp::preload_window(const WindowConfig& config) {
  if (preloaded_) gtk_widget_destroy(preloaded_->widget);
  preloaded_ = build_window(config);
}

std::expected<void, std::string> GtkApp::create_window(const WindowConfig& config) {
  if (windows_.contains(config.label)) return std::unexpected(fmt::format("window {} already exists", config.label));
  std::unique_ptr<Window> window;
  if (preloaded_ && preloaded_->label == config.label) {
    window = std::move(preloaded_);
  } else {
    window = build_window(config);
  }
  gtk_widget_show_all(window->widget);
  gtk_window_present(GTK_WINDOW(window->widget));
  windows_.emplace(config.label, std::move(window));
  return {};
}

GtkApp::Window* GtkApp::find_window(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

GtkApp::Window* GtkApp::window_of(const WebKitWebView* view) {
  for (auto& [label, window] : windows_) {
    if (window->view == view) return window.get();
  }
  return nullptr;
}

void GtkApp::handle_page_message(Window& window, const std::string& text, const PageReplyTo& reply_to) {
  auto message = nlohmann::json::parse(text, nullptr, false);
  const char* uri = webkit_web_view_get_uri(window.view);
  std::string origin = page_origin(uri ? uri : "");
  // Only the program's own top-level page holds the key; anything else gets nothing.
  if (!message.is_object() || message.value("key", "") != bridge_key_ || origin != kAppOrigin) {
    reply_to(nullptr)(std::unexpected(nlohmann::json("the window layer answers only the program's own page").dump()));
    return;
  }
  // A document announces its page as it begins; every later call names it.
  std::string page_id = message.value("page", "");
  if (message.contains("begin")) {
    if (window.page.began(std::move(page_id))) events_.forget_window(window.label);
    reply_to(nullptr)(PageAnswer("null"));
    return;
  }
  std::shared_ptr<const PageLife> page = window.page.shown(page_id);
  if (!page) {
    reply_to(ended_page())(PageAnswer("null"));  // the page's bridge hears that it ended
    return;
  }
  PageReply reply = reply_to(page);
  std::string name = message.value("cmd", "");
  nlohmann::json args = message.contains("args") ? message["args"] : nlohmann::json::object();

  if (name.starts_with("plugin:")) {
    PluginEnvironment environment{*this, *this, events_, deep_links_, download_dir()};
    auto outcome = call_plugin(environment, window.label, origin, name, args);
    reply(outcome ? PageAnswer(outcome->dump()) : PageAnswer(std::unexpected(outcome.error().dump())));
    return;
  }
  if (!invoke_) {
    reply(std::unexpected(nlohmann::json(fmt::format("command {} not found", name)).dump()));
    return;
  }
  invoke_(PageInvocation{window.label, origin, std::move(name), std::move(args), std::move(page)}, std::move(reply));
}

void GtkApp::post(std::function<void()> work) {
  auto* job = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkApp::deliver_event(const EventListener& listener, const nlohmann::json& message) {
  std::string script =
      fmt::format("window.__OSTRELIN_INTERNALS__ && window.__OSTRELIN_INTERNALS__.runCallback({}, {});",
                  listener.handler, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  post([this, label = listener.window, script = std::move(script)] {
    if (Window* window = find_window(label)) {
      webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
    }
  });
}

int GtkApp::run() {
  post([this] {
    if (!setup_) return;
    auto done = setup_(*this);
    if (!done) {
      std::cerr << "error while running " << options_.config.product_name << ": setup failed: " << done.error() << '\n';
      exit_code_.store(1);
      gtk_main_quit();
    }
  });
  gtk_main();
  return exit_code_.load();
}

void GtkApp::on_second_launch(const std::vector<std::string>& links) {
  show_main_window();
  if (!links.empty()) {
    deep_links_.set(links);
    emit(kDeepLinkEvent, links);
  }
}

std::expected<std::filesystem::path, std::string> GtkApp::app_data_dir() const { return common::paths::app_data_dir(); }

std::expected<std::filesystem::path, std::string> GtkApp::app_cache_dir() const {
  return common::paths::app_cache_dir();
}

void GtkApp::emit(std::string_view event, const nlohmann::json& payload) { events_.emit(event, payload); }

void GtkApp::exit(int code) {
  post([this, code] {
    if (exit_guard_ && exit_guard_(code)) return;
    exit_code_.store(code);
    gtk_main_quit();
  });
}

void GtkApp::show_main_window() {
  post([this] {
    Window* window = find_window("main");
    if (!window) return;
    gtk_widget_show(window->widget);
    gtk_window_deiconify(GTK_WINDOW(window->widget));
    gtk_window_present(GTK_WINDOW(window->widget));
  });
}

std::expected<void, std::string> GtkApp::set_fullscreen(std::string_view label, bool value) {
  Window* window = find_window(label);
  if (!window) return std::unexpected(fmt::format("window not found: {}", label));
  if (value) {
    gtk_window_fullscreen(GTK_WINDOW(window->widget));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window->widget));
  }
  return {};
}

std::expected<bool, std::string> GtkApp::is_fullscreen(std::string_view label) {
  Window* window = find_window(label);
  if (!window) return std::unexpected(fmt::format("window not found: {}", label));
  return window->fullscreen;
}

}  // namespace window_layer::gtk
