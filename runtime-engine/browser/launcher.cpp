#include "runtime-engine/browser/launcher.hpp"

#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <fmt/format.h>

#include "common/io/files.hpp"
#include "common/json/json_write.hpp"
#include "common/url/url.hpp"
#include "runtime-engine/browser/automation.hpp"
#include "runtime-engine/browser/fingerprint.hpp"
#include "runtime-engine/browser/process_table.hpp"

namespace runtime_engine {

namespace {

using browser_protocol::ProxyConnection;

// The start time of the process `pid`, or empty when no such process exists.
std::string process_start_time(int pid) {
  auto stat = process_stat(pid);
  return stat ? stat->started : std::string();
}
using browser_protocol::StartAccountRequest;
using nlohmann::json;

// The platform authorization pages a start may open.
struct AuthorizationPage {
  std::string_view host;
  std::string_view path;
};
constexpr AuthorizationPage kAuthorizationPages[] = {
    {"www.instagram.com", "/oauth/authorize"},
    {"www.tiktok.com", "/v2/auth/authorize/"},
};

bool is_authorization_page(std::string_view text) {
  auto url = common::url::parse(text);
  if (!url || url->scheme != "https" || !url->host || url->port || !url->username.empty() || !url->password.empty() ||
      url->fragment) {
    return false;
  }
  for (const auto& page : kAuthorizationPages) {
    if (*url->host == page.host && url->path == page.path) return true;
  }
  return false;
}

bool is_startup_page(std::string_view text) {
  auto url = common::url::parse(text);
  return url && (url->scheme == "http" || url->scheme == "https") && url->host && !url->host->empty() &&
         url->username.empty() && url->password.empty();
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  auto begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(kSpace);
  return text.substr(begin, end - begin + 1);
}

RuntimeError system_failure(const std::error_code& error) {
  return RuntimeError::launch_failed(common::files::error_text(error));
}

// A browser path that names no program: the message names the file looked for
// and the setting that chooses another.
std::optional<RuntimeError> missing_browser(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0) return std::nullopt;
  return RuntimeError::launch_failed(
      fmt::format("browser program not found: {} (set OSTRELIN_BROWSER_PATH to the browser to use)", path.string()));
}

// Chromium refuses to start as root with its sandbox on; as root (and only
// then) it runs without, the switch first after the program's path.
bool needs_sandbox_off() { return ::geteuid() == 0; }

// Whether the C library has the locale `name` (in its archive or LOCPATH).
bool locale_available(const std::string& name) {
  locale_t locale = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (!locale) return false;
  ::freelocale(locale);
  return true;
}

std::expected<void, RuntimeError> write_document(const std::filesystem::path& path, const std::string& text) {
  // A link planted at one of the profile's own files is replaced, never
  // written through.
  if (auto written = common::files::write_file(path, text, common::files::Access::owner,
                                               {.at_link = common::files::AtLink::replace});
      !written)
    return std::unexpected(system_failure(written.error()));
  return {};
}

// The browser's command on `profile` with what every browser of a profile
// starts with: the switches of its sandbox and first run, its cache folder
// when one is given, and the fingerprint document in the profile.
ProcessCommand profile_command(const std::filesystem::path& browser, const std::filesystem::path& profile,
                               std::optional<std::string_view> cache_path) {
  ProcessCommand cmd(browser);
  cmd.kill_on_drop(true).own_process_group(true);
  // Ahead of the whole vector, so that every argument keeps its place
  // relative to the others and to the end.
  if (needs_sandbox_off()) cmd.arg("--no-sandbox");
  cmd.arg("--user-data-dir=" + profile.string());
  if (cache_path) cmd.arg("--disk-cache-dir=" + std::string(*cache_path));
  cmd.arg("--no-first-run")
      .arg("--no-default-browser-check")
      .arg("--disable-sync")
      .arg("--disable-component-update")
      .arg("--fingerprint-profile=" + (profile / browser::kFingerprintFileName).string());
  return cmd;
}

// A headless browser with only its DevTools channel, for the cookie session;
// it reaches no site (its proxy is a closed port).
ProcessCommand& as_cookie_session(ProcessCommand& cmd) {
  return cmd.arg("--headless=new")
      .arg("--remote-debugging-pipe")
      .arg("--no-startup-window")
      .arg("--disable-extensions")
      .arg("--disable-background-networking")
      .arg("--proxy-server=http://127.0.0.1:9")
      .arg("--proxy-bypass-list=<-loopback>");
}

// The object member `key`, replaced by an empty object unless it is one.
json& object_member(json& doc, const char* key) {
  json& member = doc[key];
  if (!member.is_object()) member = json::object();
  return member;
}

}  // namespace

namespace browser {

std::expected<std::string, RuntimeError> start_page(const StartAccountRequest& request) {
  if (request.authorization_url) {
    if (!is_authorization_page(*request.authorization_url)) {
      return std::unexpected(RuntimeError::launch_failed("invalid platform authorization URL"));
    }
    return *request.authorization_url;
  }
  std::string_view startup = request.startup_url ? trim(*request.startup_url) : std::string_view();
  if (startup.empty()) return std::string("about:blank");
  if (!is_startup_page(startup)) return std::unexpected(RuntimeError::launch_failed("invalid platform startup URL"));
  return std::string(startup);
}

json merge_preferences(json existing, std::string_view download_path) {
  json doc = existing.is_object() ? std::move(existing) : json::object();
  json& download = object_member(doc, "download");
  download["default_directory"] = download_path;
  download["prompt_for_download"] = false;
  doc["credentials_enable_service"] = false;
  json& profile = object_member(doc, "profile");
  profile["password_manager_enabled"] = false;
  // A browser this program ended (at its stop's time limit, for a lost lease,
  // with the program killed) is counted by Chromium as crashed, and the next
  // start would ask to restore its pages: the profile starts as closed normally.
  profile["exit_type"] = "Normal";
  profile["exited_cleanly"] = true;
  object_member(doc, "autofill")["credit_card_enabled"] = false;
  return doc;
}

std::expected<void, RuntimeError> prepare_profile(const StartAccountRequest& request) {
  const std::filesystem::path profile = request.user_data_path;
  for (const std::filesystem::path& folder : {profile, std::filesystem::path(request.cache_path),
                                              std::filesystem::path(request.download_path), profile / "Default"}) {
    if (auto created = common::files::create_folders(folder); !created) {
      return std::unexpected(system_failure(created.error()));
    }
  }
  const auto preferences_path = profile / "Default" / "Preferences";
  json existing;
  if (auto text = common::files::read_file(preferences_path)) existing = json::parse(*text, nullptr, false);
  return write_document(preferences_path,
                        common::json::write_compact(merge_preferences(std::move(existing), request.download_path)));
}

std::expected<std::vector<std::string>, RuntimeError> checked_extension_paths(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    std::error_code error;
    bool ok = !path.empty() && path.front() == '/' && path.find(',') == std::string::npos &&
              std::filesystem::is_regular_file(std::filesystem::path(path) / "manifest.json", error);
    if (!ok) return std::unexpected(RuntimeError::launch_failed("browser extension is not installed: " + path));
  }
  return paths;
}

bool is_google_chrome(std::string_view browser_path) {
  return browser_path.find("Google Chrome.app") != std::string_view::npos ||
         browser_path.find("Google/Chrome/Application") != std::string_view::npos;
}

std::optional<std::string> posix_language(std::string_view tag) {
  auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string language, region;
  std::size_t begin = 0;
  for (bool first = true; begin <= tag.size(); first = false) {
    std::size_t end = tag.find_first_of("-_", begin);
    if (end == std::string_view::npos) end = tag.size();
    const std::string_view subtag = tag.substr(begin, end - begin);
    if (subtag.empty() || subtag.size() > 8 ||
        !std::ranges::all_of(subtag, [&](char c) { return is_alpha(c) || is_digit(c); })) {
      return std::nullopt;
    }
    if (first) {
      if (subtag.size() < 2 || subtag.size() > 3 || !std::ranges::all_of(subtag, is_alpha)) return std::nullopt;
      for (char c : subtag) language.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (region.empty() && subtag.size() == 2 && std::ranges::all_of(subtag, is_alpha)) {
      for (char c : subtag) region.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    begin = end + 1;
  }
  return region.empty() ? language : language + "_" + region;
}

void set_interface_language(ProcessCommand& command, std::string_view tag) {
  auto language = posix_language(tag);
  if (!language) return;
  command.env("LANGUAGE", *language);
  if (const std::string locale = *language + ".UTF-8"; locale_available(locale)) command.env("LANG", locale);
}

json browser_fingerprint(const StartAccountRequest& request) {
  return browser_fingerprint_for_major(request, pinned_major());
}

}  // namespace browser

std::expected<ProcessCommand, RuntimeError> BrowserLauncher::command(const StartAccountRequest& request,
                                                                     const std::optional<std::string>& proxy_server,
                                                                     LaunchMode mode) const {
  auto page = browser::start_page(request);
  if (!page) return std::unexpected(page.error());
  if (!browser_path_) return std::unexpected(RuntimeError::browser_not_configured());
  if (auto missing = missing_browser(*browser_path_)) return std::unexpected(std::move(*missing));
  if (auto prepared = browser::prepare_profile(request); !prepared) return std::unexpected(prepared.error());

  const auto fingerprint_path = std::filesystem::path(request.user_data_path) / browser::kFingerprintFileName;
  if (auto written =
          write_document(fingerprint_path, common::json::write_indented(browser::browser_fingerprint(request), 2));
      !written) {
    return std::unexpected(written.error());
  }

  std::vector<std::string> extensions;
  if (mode != LaunchMode::cookie_session) {
    const std::string browser_text = browser_path_->string();
    if (request.automation_bootstrap_url) {
      auto copy = browser::prepare_automation(request, browser_text, automation_paths());
      if (!copy) return std::unexpected(copy.error());
      extensions.push_back(copy->string());
    }
    if (!request.extension_paths.empty()) {
      if (browser::is_google_chrome(browser_text)) {
        return std::unexpected(RuntimeError::launch_failed(std::string(browser::kChromeRefusal)));
      }
      auto checked = browser::checked_extension_paths(request.extension_paths);
      if (!checked) return std::unexpected(checked.error());
      extensions.insert(extensions.end(), checked->begin(), checked->end());
    }
  }

  ProcessCommand cmd = profile_command(*browser_path_, request.user_data_path, request.cache_path);
  if (mode == LaunchMode::cookie_session) return as_cookie_session(cmd);

  cmd.arg(mode == LaunchMode::window ? "--new-window" : "--headless=new");
  cmd.arg(*page);
  if (!extensions.empty()) {
    std::string joined;
    for (const auto& path : extensions) joined += (joined.empty() ? "" : ",") + path;
    cmd.arg("--load-extension=" + joined);
  }
  const json& config = request.fingerprint_config;
  if (config.contains(json::json_pointer("/locale/primary"))) {
    const json& primary = config.at(json::json_pointer("/locale/primary"));
    if (primary.is_string()) {
      cmd.arg("--lang=" + primary.get<std::string>());
      browser::set_interface_language(cmd, primary.get_ref<const std::string&>());
    }
  }
  if (std::holds_alternative<ProxyConnection>(request.connection)) {
    if (!proxy_server) return std::unexpected(RuntimeError::launch_failed("local proxy gateway is unavailable"));
    cmd.arg("--proxy-server=" + *proxy_server);
  }
  return cmd;
}

std::expected<ChildProcess, RuntimeError> BrowserLauncher::launch(
    const StartAccountRequest& request, const std::optional<std::string>& proxy_server) const {
  auto cmd = command(request, proxy_server, request.headless ? LaunchMode::headless : LaunchMode::window);
  if (!cmd) return std::unexpected(cmd.error());
  auto child = spawn(*cmd);
  if (!child) return std::unexpected(system_failure(child.error()));
  if (build_ != BrowserBuild::pinned) {
    std::fputs(fmt::format(fmt::runtime(browser::kUnpinnedBrowserLine), browser_path_->string()).c_str(), stderr);
  }
  return std::move(*child);
}

std::expected<ProcessCommand, RuntimeError> BrowserLauncher::headless_command(
    const StartAccountRequest& request) const {
  return command(request, std::nullopt, LaunchMode::cookie_session);
}

std::expected<ProcessCommand, RuntimeError> BrowserLauncher::leftover_cookie_command(
    const std::filesystem::path& profile, std::optional<std::string_view> cache_path) const {
  if (!browser_path_) return std::unexpected(RuntimeError::browser_not_configured());
  if (auto missing = missing_browser(*browser_path_)) return std::unexpected(std::move(*missing));
  ProcessCommand cmd = profile_command(*browser_path_, profile, cache_path);
  return as_cookie_session(cmd);
}

std::expected<ChildProcess, std::error_code> BrowserLauncher::spawn(const ProcessCommand& command) const {
  auto child = command.spawn();
  if (!child) return child;
  const int id = static_cast<int>(child->pid());
  std::lock_guard lock(groups_mutex_);
  // Groups whose leader has gone and been reaped are dropped as new ones come.
  std::erase_if(groups_, [](const Group& group) { return process_start_time(group.id).empty(); });
  groups_.push_back({id, process_start_time(id)});
  return child;
}

void BrowserLauncher::end_browser_groups() const {
  std::lock_guard lock(groups_mutex_);
  for (const Group& group : groups_) {
    const std::string started = process_start_time(group.id);
    // A leader that has gone may have left helpers in its group; an id that
    // now names a process started later belongs to someone else.
    if (!started.empty() && started != group.started) continue;
    if (group.id > 0 && group.id != ::getpgrp()) ::kill(-group.id, SIGKILL);
  }
}

void BrowserLauncher::configure_automation_paths(std::filesystem::path extension_folder,
                                                 std::filesystem::path native_host) {
  std::lock_guard lock(automation_mutex_);
  if (automation_paths_) return;
  automation_paths_ = AutomationPaths{std::move(extension_folder), std::move(native_host)};
}

std::optional<AutomationPaths> BrowserLauncher::automation_paths() const {
  std::lock_guard lock(automation_mutex_);
  return automation_paths_;
}

}  // namespace runtime_engine
