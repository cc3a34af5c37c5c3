#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "common/async/runtime.hpp"
#include "common/io/files.hpp"
#include "runtime-engine/browser/automation.hpp"
#include "runtime-engine/browser/launcher.hpp"
#include "runtime-engine/tests/request_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using nlohmann::json;
using runtime_engine::BrowserLauncher;
using runtime_engine::LaunchMode;
using runtime_engine::RuntimeError;

const fs::path kSource = OSTRELIN_SOURCE_DIR;
const fs::path kFakeBrowser = kSource / "runtime-engine/tests/fixtures/record-argv.sh";
const fs::path kExtension = kSource / "automation-extension";
const fs::path kHost = kSource / "runtime-engine/tests/fixtures/record-native-host.py";

std::string read(const fs::path& path) { return common::files::read_file(path).value_or("<missing>"); }

// No automation paths from the environment of whoever runs the tests.
struct CleanAutomationEnv {
  test::ScopedEnv extension{"OSTRELIN_AUTOMATION_EXTENSION_PATH", std::nullopt};
  test::ScopedEnv host{"OSTRELIN_AUTOMATION_NATIVE_HOST_PATH", std::nullopt};
};

std::unique_ptr<BrowserLauncher> configured_launcher(const fs::path& browser) {
  auto launcher = std::make_unique<BrowserLauncher>(browser);
  launcher->configure_automation_paths(kExtension, kHost);
  return launcher;
}

TEST(StartPage, Checks) {
  const std::string kAuth = "invalid platform authorization URL";
  const std::string kStartup = "invalid platform startup URL";
  struct Case {
    std::optional<std::string> authorization;
    std::optional<std::string> startup;
    std::string result;
    bool ok;
  };
  const Case cases[] = {
      {"https://www.instagram.com/oauth/authorize?client_id=1&x=y",
       "::bad::", "https://www.instagram.com/oauth/authorize?client_id=1&x=y", true},
      {"https://www.instagram.com:443/oauth/authorize", std::nullopt, "https://www.instagram.com:443/oauth/authorize",
       true},
      {"https://www.tiktok.com/v2/auth/authorize/?a=1", std::nullopt, "https://www.tiktok.com/v2/auth/authorize/?a=1",
       true},
      {"https://www.instagram.com/oauth/authorize#frag", std::nullopt, kAuth, false},
      {"https://www.instagram.com:8443/oauth/authorize", std::nullopt, kAuth, false},
      {"https://user@www.instagram.com/oauth/authorize", std::nullopt, kAuth, false},
      {"http://www.instagram.com/oauth/authorize", std::nullopt, kAuth, false},
      {"https://www.instagram.com/oauth/authorize/", std::nullopt, kAuth, false},
      {"https://www.tiktok.com/oauth/authorize", std::nullopt, kAuth, false},
      {"/oauth/authorize", std::nullopt, kAuth, false},
      {std::nullopt, std::nullopt, "about:blank", true},
      {std::nullopt, "   ", "about:blank", true},
      {std::nullopt, "  https://example.test:8080/a?b#c \t", "https://example.test:8080/a?b#c", true},
      {std::nullopt, "ftp://example.test/", kStartup, false},
      {std::nullopt, "https://user@example.test/", kStartup, false},
      {std::nullopt, "https://:pw@example.test/", kStartup, false},
      {std::nullopt, "mailto:someone@example.test", kStartup, false},
      {std::nullopt, "example.test", kStartup, false},
  };
  for (const auto& c : cases) {
    auto request = test::account_request("/p");
    request.authorization_url = c.authorization;
    request.startup_url = c.startup;
    auto page = runtime_engine::browser::start_page(request);
    const std::string label = c.authorization.value_or("-") + " | " + c.startup.value_or("-");
    if (c.ok) {
      ASSERT_TRUE(page) << label;
      EXPECT_EQ(*page, c.result) << label;
    } else {
      ASSERT_FALSE(page) << label;
      EXPECT_EQ(page.error(), RuntimeError::launch_failed(c.result)) << label;
    }
  }
}

TEST(StartPage, IsCheckedBeforeTheBrowserPath) {
  auto request = test::account_request("/p");
  request.startup_url = "ftp://x/";
  auto cmd = BrowserLauncher(std::nullopt).command(request, std::nullopt, LaunchMode::window);
  ASSERT_FALSE(cmd);
  EXPECT_EQ(cmd.error().display(), "failed to launch browser: invalid platform startup URL");
  request.startup_url.reset();
  EXPECT_EQ(BrowserLauncher(std::nullopt).command(request, std::nullopt, LaunchMode::window).error(),
            RuntimeError::browser_not_configured());
}

TEST(Preferences, MergeKeepsOtherMembers) {
  struct Case {
    json existing;
    json expected;
  };
  const json base = json::parse(R"({
    "autofill":{"credit_card_enabled":false},
    "credentials_enable_service":false,
    "download":{"default_directory":"/dl","prompt_for_download":false},
    "profile":{"exit_type":"Normal","exited_cleanly":true,"password_manager_enabled":false}})");
  json kept = base;
  kept["extra"] = {{"z", 1}};
  kept["download"]["keep"] = true;
  kept["profile"]["name"] = "Work";
  const Case cases[] = {
      {json::array({1, 2}), base},
      {json::value_t::discarded, base},
      {json::parse(R"({"download":5,"extra":{"z":1}})"),
       [&] {
         json doc = base;
         doc["extra"] = {{"z", 1}};
         return doc;
       }()},
      {json::parse(R"({"extra":{"z":1},"download":{"keep":true,"prompt_for_download":true},
                     "profile":{"name":"Work","password_manager_enabled":true,"exit_type":"Crashed","exited_cleanly":false},
                     "credentials_enable_service":true})"),
       kept},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runtime_engine::browser::merge_preferences(c.existing, "/dl"), c.expected) << c.existing;
  }
}

TEST(Preferences, FileIsRewrittenCompactAndSorted) {
  test::TempFolder temp;
  auto request = test::account_request(temp.path());
  const auto file = temp.path() / "profile" / "Default" / "Preferences";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << R"({"zeta": 1, "download": {"b": 2}})";
  ASSERT_TRUE(runtime_engine::browser::prepare_profile(request));
  const std::string dl = (temp.path() / "downloads").string();
  EXPECT_EQ(
      read(file),
      R"({"autofill":{"credit_card_enabled":false},"credentials_enable_service":false,)"
      R"("download":{"b":2,"default_directory":")" +
          dl +
          R"(","prompt_for_download":false},"profile":{"exit_type":"Normal","exited_cleanly":true,"password_manager_enabled":false},"zeta":1})");
  EXPECT_TRUE(fs::is_directory(temp.path() / "cache"));
  EXPECT_TRUE(fs::is_directory(temp.path() / "downloads"));
}

TEST(ExtensionPaths, Rules) {
  test::TempFolder temp;
  const auto good = temp.path() / "ext-a";
  fs::create_directories(good);
  std::ofstream(good / "manifest.json") << "{}";
  const auto comma = temp.path() / "ext,b";
  fs::create_directories(comma);
  std::ofstream(comma / "manifest.json") << "{}";
  const auto folder_manifest = temp.path() / "ext-c";
  fs::create_directories(folder_manifest / "manifest.json");

  struct Case {
    std::vector<std::string> paths;
    std::string failing;  // empty: accepted
  };
  const Case cases[] = {
      {{good.string()}, ""},
      {{good.string(), "relative/ext"}, "relative/ext"},
      {{comma.string()}, comma.string()},
      {{(temp.path() / "missing").string(), good.string()}, (temp.path() / "missing").string()},
      {{folder_manifest.string()}, folder_manifest.string()},
  };
  for (const auto& c : cases) {
    auto checked = runtime_engine::browser::checked_extension_paths(c.paths);
    if (c.failing.empty()) {
      ASSERT_TRUE(checked);
      EXPECT_EQ(*checked, c.paths);
    } else {
      ASSERT_FALSE(checked) << c.failing;
      EXPECT_EQ(checked.error().display(),
                "failed to launch browser: browser extension is not installed: " + c.failing);
    }
  }
}

TEST(GoogleChrome, RefusesOnlyWhenExtensionsAreToBeLoaded) {
  CleanAutomationEnv env;
  test::TempFolder temp;
  const fs::path chrome = temp.path() / "Applications/Google Chrome.app/Contents/MacOS/Google Chrome";
  fs::create_directories(chrome.parent_path());
  std::ofstream(chrome) << "#!/bin/sh\n";
  fs::permissions(chrome, fs::perms::owner_all);
  EXPECT_TRUE(runtime_engine::browser::is_google_chrome("C:/Program Files/Google/Chrome/Application/chrome.exe"));
  const std::string kRefusal = "failed to launch browser: " + std::string(runtime_engine::browser::kChromeRefusal);

  auto plain = test::account_request(temp.path());
  EXPECT_TRUE(BrowserLauncher(chrome).command(plain, std::nullopt, LaunchMode::window));

  auto with_extension = plain;
  with_extension.extension_paths = {"relative-and-never-checked"};
  EXPECT_EQ(BrowserLauncher(chrome).command(with_extension, std::nullopt, LaunchMode::window).error().display(),
            kRefusal);

  auto automation = plain;
  automation.automation_bootstrap_url = runtime_engine::browser::bootstrap_prefix() + "n";
  EXPECT_EQ(configured_launcher(chrome)->command(automation, std::nullopt, LaunchMode::headless).error().display(),
            kRefusal);
}

// The arguments a browser gets when started by this process: as root, with
// "--no-sandbox" first (Chromium does not start as root with its sandbox), so
// the rest keeps its order and its last argument.
std::vector<std::string> as_this_user(std::vector<std::string> arguments) {
  if (::geteuid() == 0) arguments.insert(arguments.begin(), "--no-sandbox");
  return arguments;
}

// Starts the stand-in browser for `request` and returns the arguments it got.
std::vector<std::string> recorded_arguments(
    const fs::path& record, const std::function<std::expected<common::process::ChildProcess, RuntimeError>()>& start) {
  test::ScopedEnv env("OSTRELIN_FAKE_BROWSER_RECORD", record.string());
  auto child = start();
  EXPECT_TRUE(child) << (child ? "" : child.error().display());
  if (!child) return {};
  common::Runtime runtime(1, 1);
  std::promise<void> done;
  runtime.spawn([&]() -> asio::awaitable<void> {
    auto status = co_await child->wait_for(std::chrono::seconds(20));
    EXPECT_TRUE(status && *status && (**status).text() == "exit status: 0");
    done.set_value();
  });
  done.get_future().wait();
  std::vector<std::string> args;
  std::string text = read(record), item;
  for (char c : text) {
    if (c == '\0') {
      args.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return args;
}

TEST(BrowserCommand, CookieSessionVector) {
  CleanAutomationEnv env;
  test::TempFolder temp;
  auto request = test::account_request(temp.path());
  // Ignored by the cookie session.
  request.automation_bootstrap_url = "not a bootstrap address";
  request.extension_paths = {"relative"};
  request.connection = browser_protocol::ProxyConnection{};
  request.fingerprint_config = {{"locale", {{"primary", "de-DE"}}}};
  BrowserLauncher launcher(kFakeBrowser);
  const std::string profile = temp.path() / "profile";
  auto args =
      recorded_arguments(temp.path() / "argv", [&]() -> std::expected<common::process::ChildProcess, RuntimeError> {
        auto cmd = launcher.headless_command(request);
        if (!cmd) return std::unexpected(cmd.error());
        auto child = cmd->spawn();
        if (!child) return std::unexpected(RuntimeError::launch_failed(child.error().message()));
        return std::move(*child);
      });
  const std::vector<std::string> expected = {
      "--user-data-dir=" + profile,
      "--disk-cache-dir=" + (temp.path() / "cache").string(),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-sync",
      "--disable-component-update",
      "--fingerprint-profile=" + profile + "/ostrelin-fingerprint.json",
      "--headless=new",
      "--remote-debugging-pipe",
      "--no-startup-window",
      "--disable-extensions",
      "--disable-background-networking",
      "--proxy-server=http://127.0.0.1:9",
      "--proxy-bypass-list=<-loopback>",
  };
  EXPECT_EQ(args, as_this_user(expected));
  EXPECT_TRUE(fs::exists(fs::path(profile) / "Default" / "Preferences"));
  EXPECT_TRUE(fs::exists(fs::path(profile) / "ostrelin-fingerprint.json"));
  EXPECT_FALSE(fs::exists(temp.path() / "cache" / "automation-extension"));
}

TEST(BrowserCommand, WindowVectorWithAutomationExtensionsLanguageAndProxy) {
  CleanAutomationEnv env;
  test::TempFolder temp;
  std::vector<std::string> extensions;
  for (const char* name : {"ext-1", "ext-2"}) {
    fs::create_directories(temp.path() / name);
    std::ofstream(temp.path() / name / "manifest.json") << "{}";
    extensions.push_back((temp.path() / name).string());
  }
  auto request = test::account_request(temp.path());
  request.authorization_url = "https://www.instagram.com/oauth/authorize?client_id=1";
  request.automation_bootstrap_url = runtime_engine::browser::bootstrap_prefix() + "nonce-1";
  request.extension_paths = extensions;
  request.connection = browser_protocol::ProxyConnection{};
  request.fingerprint_config = {{"locale", {{"primary", "de-DE"}}}};
  const auto launcher = configured_launcher(kFakeBrowser);
  const std::string profile = temp.path() / "profile";
  auto args =
      recorded_arguments(temp.path() / "argv", [&] { return launcher->launch(request, "http://127.0.0.1:4567"); });
  const std::string copy = fs::canonical(temp.path() / "cache" / "automation-extension").string();
  const std::vector<std::string> expected = {
      "--user-data-dir=" + profile,
      "--disk-cache-dir=" + (temp.path() / "cache").string(),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-sync",
      "--disable-component-update",
      "--fingerprint-profile=" + profile + "/ostrelin-fingerprint.json",
      "--new-window",
      "https://www.instagram.com/oauth/authorize?client_id=1",
      "--load-extension=" + copy + "," + extensions[0] + "," + extensions[1],
      "--lang=de-DE",
      "--proxy-server=http://127.0.0.1:4567",
  };
  EXPECT_EQ(args, as_this_user(expected));
}

TEST(BrowserCommand, ModeArgumentsFollowTheRequest) {
  CleanAutomationEnv env;
  test::TempFolder temp;
  BrowserLauncher launcher(kFakeBrowser);
  auto tail = [&](const browser_protocol::StartAccountRequest& request, std::optional<std::string> proxy) {
    auto cmd = launcher.command(request, proxy, request.headless ? LaunchMode::headless : LaunchMode::window);
    EXPECT_TRUE(cmd);
    // After the common arguments (and the sandbox switch ahead of them as root).
    const std::ptrdiff_t common = ::geteuid() == 0 ? 8 : 7;
    return std::vector<std::string>(cmd->args().begin() + common, cmd->args().end());
  };
  auto request = test::account_request(temp.path());
  request.headless = true;
  // A direct connection never gets a proxy, even when an address is passed;
  // a number at "/locale/primary" gives no language switch, an empty text does.
  request.fingerprint_config = {{"locale", {{"primary", 5}}}};
  EXPECT_EQ(tail(request, "http://127.0.0.1:1"), (std::vector<std::string>{"--headless=new", "about:blank"}));
  request.fingerprint_config = {{"locale", {{"primary", ""}}}};
  EXPECT_EQ(tail(request, std::nullopt), (std::vector<std::string>{"--headless=new", "about:blank", "--lang="}));

  // A proxied request without a gateway address fails after writing its files.
  test::TempFolder other;
  auto proxied = test::account_request(other.path());
  proxied.connection = browser_protocol::ProxyConnection{};
  auto cmd = launcher.command(proxied, std::nullopt, LaunchMode::window);
  ASSERT_FALSE(cmd);
  EXPECT_EQ(cmd.error().display(), "failed to launch browser: local proxy gateway is unavailable");
  EXPECT_TRUE(fs::exists(other.path() / "profile" / "ostrelin-fingerprint.json"));
}

// A link planted at one of the files the launcher writes into the profile is
// replaced by the file; what it pointed to is never written.
TEST(BrowserCommand, LinksAtTheProfilesFilesAreReplacedNotFollowed) {
  for (const char* name : {"ostrelin-fingerprint.json", "Default/Preferences"}) {
    test::TempFolder temp;
    auto request = test::account_request(temp.path());
    const fs::path planted = fs::path(request.user_data_path) / name;
    const fs::path outside = temp.path() / "outside";
    std::ofstream(outside) << "someone else's";
    fs::create_directories(planted.parent_path());
    fs::create_symlink(outside, planted);

    ASSERT_TRUE(configured_launcher(kFakeBrowser)->command(request, std::nullopt, LaunchMode::window)) << name;
    EXPECT_EQ(read(outside), "someone else's") << name;
    EXPECT_EQ(fs::symlink_status(planted).type(), fs::file_type::regular) << name;
    EXPECT_EQ(fs::status(planted).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
    EXPECT_NE(read(planted), "someone else's") << name;
  }
}

// Chromium on Linux takes its interface language from LANGUAGE and LANG, not
// from "--lang=": the account's language reaches the browser's environment,
// and only the browser's. LANG follows where the system has the matching UTF-8
// locale (one is made here for German alone).
TEST(BrowserLaunch, InterfaceLanguageReachesTheBrowsersEnvironmentAlone) {
  CleanAutomationEnv clean;
  test::TempFolder temp;
  const fs::path locales = temp.path() / "locales";
  fs::create_directories(locales);
  {
    auto made = common::process::ProcessCommand("localedef")
                    .arg("-i")
                    .arg("de_DE")
                    .arg("-f")
                    .arg("UTF-8")
                    .arg((locales / "de_DE.UTF-8").string())
                    .spawn();
    ASSERT_TRUE(made) << made.error().message();
    common::Runtime runtime(1, 1);
    std::promise<bool> done;
    runtime.spawn([&]() -> asio::awaitable<void> {
      auto status = co_await made->wait_for(std::chrono::seconds(120));
      done.set_value(status && *status && (**status).code() == 0);
    });
    ASSERT_TRUE(done.get_future().get()) << "localedef could not make de_DE.UTF-8";
  }
  test::ScopedEnv locale_path("LOCPATH", locales.string());
  test::ScopedEnv language("LANGUAGE", std::nullopt);
  test::ScopedEnv lang("LANG", "C.UTF-8");

  struct Case {
    json primary;
    std::string environment;  // as the browser saw it
  };
  const Case cases[] = {
      {"de-DE", "LANGUAGE=de_DE\nLANG=de_DE.UTF-8\n"}, {"zh-Hans-CN", "LANGUAGE=zh_CN\nLANG=C.UTF-8\n"},
      {"zh_cn", "LANGUAGE=zh_CN\nLANG=C.UTF-8\n"},     {"en", "LANGUAGE=en\nLANG=C.UTF-8\n"},
      {"zh-CN;x", "LANGUAGE=(unset)\nLANG=C.UTF-8\n"}, {"", "LANGUAGE=(unset)\nLANG=C.UTF-8\n"},
      {5, "LANGUAGE=(unset)\nLANG=C.UTF-8\n"},
  };
  const auto launcher = configured_launcher(kFakeBrowser);
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.primary.dump());
    auto request = test::account_request(temp.path());
    request.fingerprint_config = {{"locale", {{"primary", c.primary}}}};
    const fs::path record = temp.path() / ("argv-" + std::to_string(index++));
    recorded_arguments(record, [&] { return launcher->launch(request, std::nullopt); });
    EXPECT_EQ(read(record.string() + ".env"), c.environment);
  }
  EXPECT_EQ(::getenv("LANGUAGE"), nullptr);
  EXPECT_STREQ(::getenv("LANG"), "C.UTF-8");
}

// A browser path that names no program fails before anything is written, with
// a message naming the file and the setting that chooses another.
TEST(BrowserLaunch, MissingProgramNamesTheFileAndTheSetting) {
  test::TempFolder temp;
  fs::create_directories(temp.path() / "a-folder");
  std::ofstream(temp.path() / "not-executable") << "#!/bin/sh\n";
  for (const auto& path : {temp.path() / "no-browser", temp.path() / "a-folder", temp.path() / "not-executable"}) {
    auto request = test::account_request(temp.path() / "profiles");
    auto child = BrowserLauncher(path).launch(request, std::nullopt);
    ASSERT_FALSE(child) << path;
    EXPECT_EQ(child.error().display(), "failed to launch browser: browser program not found: " + path.string() +
                                           " (set OSTRELIN_BROWSER_PATH to the browser to use)");
    auto cookie_session = BrowserLauncher(path).headless_command(request);
    ASSERT_FALSE(cookie_session) << path;
    EXPECT_EQ(cookie_session.error().display(), child.error().display());
    EXPECT_FALSE(fs::exists(temp.path() / "profiles")) << path;
  }
}

}  // namespace
