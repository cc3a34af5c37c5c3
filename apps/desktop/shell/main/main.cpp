// ostrelin-desktop: the desktop program. Start-up order: the single-instance,
// deep-link and self-update plug-ins; the shell's state objects and command
// dispatcher; the application context (built on a thread of its own); then the
// window layer's main loop, which runs the setup before any window exists.
#include <malloc.h>

#include <array>
#include <cstdint>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "apps/desktop/shell/context/build_constants.hpp"
#include "apps/desktop/shell/context/lookup_addresses.hpp"
#include "apps/desktop/shell/context/service_host.hpp"
#include "apps/desktop/shell/core/shell_core.hpp"
#include "apps/desktop/shell/lib/lifecycle.hpp"
#include "apps/desktop/shell/lib/setup.hpp"
#include "apps/desktop/shell/main/context_thread.hpp"
#include "apps/desktop/shell/state/download_state.hpp"
#include "apps/desktop/shell/state/exit_state.hpp"
#include "common/async/runtime.hpp"
#include "common/io/paths.hpp"
#include "common/process/process.hpp"
#include "window-layer/gtk/gtk_app.hpp"
#include "window-layer/single_instance.hpp"

namespace {

using window_layer::gtk::GtkApp;

// The argument WebKitWebDriver starts the program with: the window may then be
// driven by automation. Without it automation is refused.
constexpr std::string_view kAutomationFlag = "--automation";

std::filesystem::path resource_dir(const std::filesystem::path& executable) {
  return executable.parent_path().parent_path() / "share" / "ostrelin-desktop";
}

std::vector<std::string> deep_link_schemes(const window_layer::AppConfig& config) {
  std::vector<std::string> schemes;
  for (const auto& scheme : config.plugins["deep-link"]["desktop"]["schemes"])
    schemes.push_back(scheme.get<std::string>());
  return schemes;
}

// Hands a page's call of a program command to the dispatcher.
void dispatch_page_call(shell::Dispatcher& dispatcher, window_layer::gtk::PageInvocation call,
                        window_layer::gtk::PageReply reply) {
  shell::Invocation invocation{call.name, std::move(call.args), call.window, std::move(call.page)};
  auto shared_reply = std::make_shared<window_layer::gtk::PageReply>(std::move(reply));
  auto handled = dispatcher.dispatch(std::move(invocation), [shared_reply](shell::Outcome outcome) {
    const auto dump = [](const shell::OrderedJson& value) {
      return value.dump(-1, ' ', false, shell::OrderedJson::error_handler_t::replace);
    };
    (*shared_reply)(outcome ? window_layer::gtk::PageAnswer(dump(*outcome))
                            : window_layer::gtk::PageAnswer(std::unexpected(dump(outcome.error()))));
  });
  if (handled == shell::Dispatcher::Dispatch::unknown) {
    (*shared_reply)(std::unexpected(nlohmann::json(shell::Dispatcher::unknown_command_text(call.name)).dump()));
  }
}

// Profile archives, downloads and answers of a few megabytes pass through the
// program's heap at every start and stop of a browser. glibc raises its mmap
// threshold to the largest block freed and keeps freed memory in an arena per
// thread: together they kept about 3 MB of every start/stop cycle. A fixed
// threshold gives large blocks back as they are freed, and two arenas keep
// the runtime's many threads from each holding memory of its own.
void keep_the_heap_small() {
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_ARENA_MAX, 2);
}

int run(int argc, char** argv) {
  keep_the_heap_small();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::error_code cwd_error;
  window_layer::LaunchRequest launch{arguments, std::filesystem::current_path(cwd_error).string()};

  // Plug-in 1, single instance: one program per data folder. A running
  // instance takes this launch over; one that does not take it, or a lock
  // that cannot be taken, ends this launch all the same.
  auto data_folder = common::paths::app_data_dir();
  if (!data_folder) {
    std::cerr << "failed to build Ostrelin desktop app: " << data_folder.error() << '\n';
    return 1;
  }
  auto role = window_layer::claim_instance(*data_folder, launch);
  if (!role) {
    const bool running = role.error().kind != window_layer::NotClaimed::no_lock;
    std::cerr << (running ? "Ostrelin is already running: " : "Ostrelin does not start: ") << role.error().reason
              << '\n';
    return 1;
  }
  if (std::holds_alternative<window_layer::HandedOver>(*role)) return 0;
  window_layer::InstanceLock instance = std::get<window_layer::InstanceLock>(std::move(*role));
  // Where later launches reach this one. Why they cannot is published at
  // once, so that they end at once, and told once the program runs: a
  // program that ends for another reason has no such news to tell.
  std::string unreachable;
  auto socket = window_layer::single_instance_socket(common::paths::kApplicationId);
  if (!socket) {
    unreachable = socket.error() + "; later launches cannot reach this one";
    (void)instance.publish_no_socket(socket.error());
  } else if (!socket->folder.passed_over.empty()) {
    std::cerr << "single instance: socket " << socket->path().string() << " (" << socket->folder.why() << ")\n";
  }

  auto context = shell::build_context_or_exit();
  const window_layer::AppConfig& config = context->config;

  std::error_code exe_error;
  std::filesystem::path executable =
      common::paths::running_program().value_or(std::filesystem::absolute(argv[0], exe_error));

  window_layer::gtk::GtkAppOptions options;
  options.config = config;
  options.assets = &context->assets;
  options.resource_dir = resource_dir(executable);
  // Plug-in 2, deep links: the links this launch was opened with.
  options.launch_links = window_layer::deep_links_in(arguments, deep_link_schemes(config));
  options.automation = std::ranges::find(arguments, kAutomationFlag) != arguments.end();
  // A loopback build's demo service: its certificate, for its host alone.
  options.trusted_certificate = context->demo_certificate;
  // Plug-in 3, self-update: its settings travel in the configuration; the
  // shell's update commands use them.

  auto app = GtkApp::create(std::move(options));
  if (!app) {
    std::cerr << "failed to build Ostrelin desktop app: " << app.error() << '\n';
    return 1;
  }
  GtkApp& window_app = **app;
  // The page of the window "main" starts loading, not shown, while the core
  // starts; the setup shows it.
  if (!config.windows.empty()) window_app.preload_window(config.windows.front());

  std::unique_ptr<window_layer::SingleInstanceListener> listener;
  if (socket) {
    auto schemes = deep_link_schemes(config);
    auto started =
        window_layer::SingleInstanceListener::start(std::move(*socket), [&window_app, schemes](auto request) {
          auto links = window_layer::deep_links_in(request.arguments, schemes);
          GtkApp::post([&window_app, links] { window_app.on_second_launch(links); });
        });
    if (started) {
      listener = std::move(*started);
      if (auto published = instance.publish(listener->socket().path()); !published)
        unreachable = "later launches cannot find this one: " + published.error();
    } else {
      unreachable = started.error();
      (void)instance.publish_no_socket(started.error());
    }
  }

  common::Runtime runtime;
  namespace built = shell::context;
  // The demo service's own addresses follow it when a test runs it at another port.
  const std::string service_host = built::service_host();
  shell::Deployment deployment{std::string(built::kAppVersion), "https://" + service_host + "/api/v1",
                               std::string(built::kDownloadsSite), std::string(built::kUpdatePublicKey)};
  std::array<std::string, 4> lookups;
  std::array<std::string_view, 4> lookup_views;
  for (std::size_t i = 0; i < lookups.size(); ++i) {
    lookups[i] = built::follow_service(built::kLookupAddresses[i], built::kServiceHost, service_host);
    lookup_views[i] = lookups[i];
  }
  const std::string check =
      built::follow_service(std::string(built::kProxyCheckHost) + ":" + std::to_string(built::kProxyCheckPort),
                            built::kServiceHost, service_host);
  const auto check_colon = check.rfind(':');
  const std::string check_host = check.substr(0, check_colon);
  const auto check_port = static_cast<std::uint16_t>(std::stoul(check.substr(check_colon + 1)));
  auto core = shell::ShellCore::start(
      runtime, window_app, shell::Config::program(std::move(deployment), check_host, check_port, lookup_views));
  if (!core) {
    std::cerr << "failed to build Ostrelin desktop app: " << core.error() << '\n';
    return 1;
  }
  if (!unreachable.empty()) std::cerr << "single instance: " << unreachable << '\n';
  // No close or exit passes by itself: the front end hears of it and leaves
  // through "finish_desktop_exit"; a restart for an update passes.
  const shell::ExitState& exit_state = (*core)->states().get<shell::ExitState>();
  // A close that no page can hear (the page is loading, or loading again
  // after its web process ended) ends the program in order by itself.
  shell::ShellCore& shell_core = **core;
  window_app.set_close_guard([&window_app, &shell_core](const std::string&) {
    if (!window_app.heard(shell::lifecycle::kExitRequestedEvent)) {
      shell_core.end_in_order("the window was closed while no page could hear it");
      return true;
    }
    return shell::lifecycle::prevent_close(window_app);
  });
  window_app.set_exit_guard([&window_app, &exit_state](std::optional<int> code) {
    return shell::lifecycle::prevent_exit(window_app, exit_state, code);
  });

  shell::Dispatcher& dispatcher = (*core)->dispatcher();
  window_app.set_invoke_handler(
      [&dispatcher](auto call, auto reply) { dispatch_page_call(dispatcher, std::move(call), std::move(reply)); });
  // Downloads of the window "main" go to the destination reserved for their
  // blob address; every other one is cancelled.
  auto& downloads = (*core)->states().get<shell::DownloadState>();
  window_app.set_download_hook([&downloads](const std::string& label, const std::string& address) {
    return label == "main" ? downloads.take_for_download(address) : std::nullopt;
  });

  window_app.set_setup([](GtkApp& app_ref) {
    return shell::run_setup(
        app_ref.app_data_dir(), app_ref.config(),
        [&app_ref](const window_layer::WindowConfig& window) { return app_ref.create_window(window); });
  });

  int code = window_app.run();
  listener.reset();
  (*core)->shutdown();
  runtime.stop();
  if (code == window_layer::kRestartExitCode) {
    // An installed update: the program folder now holds the new version.
    auto error = common::process::replace_image(executable.string(), arguments);
    std::cerr << "restart failed: " << error.message() << '\n';
    return 1;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
