/*
 * Tests for the browser automation setup. They cover parsing of the bootstrap URL, the per-session
 * extension manifest, the owner-only copy of the extension holding the pairing nonce, the native
 * messaging host manifest, the order in which prepare_automation checks its sources, and how the
 * launcher stores its automation paths. They read the real extension from the source tree and use
 * a fixture host program. CleanAutomationEnv holds the two override variables unset, so only the
 * paths each test passes decide.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "common/io/files.hpp"
#include "runtime-engine/browser/automation.hpp"
#include "runtime-engine/browser/automation_build.hpp"
#include "runtime-engine/tests/request_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/test_folder.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace runtime_engine::browser;
using runtime_engine::AutomationPaths;
using runtime_engine::BrowserLauncher;
using runtime_engine::LaunchMode;

// OSTRELIN_SOURCE_DIR is supplied at build time, so the tests read the extension files checked
// into the source tree.
const fs::path kSource = OSTRELIN_SOURCE_DIR;
const fs::path kExtension = kSource / "automation-extension";
const fs::path kHost = kSource / "runtime-engine/tests/fixtures/record-native-host.py";
const AutomationPaths kPaths{kExtension, kHost};

// A failed read yields "<missing>", so a comparison fails with a visible value instead of
// throwing.
std::string read(const fs::path& path) { return common::files::read_file(path).value_or("<missing>"); }

struct CleanAutomationEnv {
  // Built with no value for each variable, for as long as the object lives.
  test::ScopedEnv extension{"OSTRELIN_AUTOMATION_EXTENSION_PATH", std::nullopt};
  test::ScopedEnv host{"OSTRELIN_AUTOMATION_NATIVE_HOST_PATH", std::nullopt};
};

TEST(Bootstrap, AddressChecks) {
  const std::string prefix = bootstrap_prefix();
  ASSERT_EQ(prefix.size(), 67u);
  EXPECT_EQ(prefix, "chrome-extension://" + std::string(kAutomationExtensionId) + "/bootstrap.html#");
  std::string other_id = prefix;
  // Index 20 is the id's second character; switching it between 'a' and 'b' always gives a
  // different id of the same length.
  other_id[20] = other_id[20] == 'a' ? 'b' : 'a';
  std::string https = prefix;
  // Overwrites "chrome" with "https:", so the URL no longer starts with the extension scheme but
  // keeps the rest of it.
  https.replace(0, 6, "https:");
  // The nonce is taken verbatim after '#', quotes and backslashes included; an empty nonce, a
  // foreign id, another scheme and an empty string are all refused with one message.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {prefix + "n", "n"},         {prefix + "a\"b\\c", "a\"b\\c"},
      {prefix, std::nullopt},      {other_id + "n", std::nullopt},
      {https + "n", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [url, nonce] : cases) {
    auto got = bootstrap_nonce(url);
    if (nonce) {
      ASSERT_TRUE(got) << url;
      EXPECT_EQ(*got, *nonce);
    } else {
      ASSERT_FALSE(got) << url;
      EXPECT_EQ(got.error().display(), "failed to launch browser: invalid automation bootstrap URL");
    }
  }
}

TEST(SessionManifest, VersionAndServiceWorker) {
  // At 1,700,000,000 s the version's first parts are 25939 and 61696; the last
  // is the nonce digest's first two bytes (9e3f = 40511 for "nonce-1").
  json source = json::parse(R"({"version":"0.1","name":"x","background":{"type":"module"}})");
  // The third argument is the time in seconds from which the version's middle parts are derived,
  // as the comment above works out.
  auto manifest = session_manifest(source, "nonce-1", 1'700'000'000);
  ASSERT_TRUE(manifest);
  EXPECT_EQ((*manifest)["version"], "1.25939.61696.40511");
  EXPECT_EQ(
      (*manifest)["background"],
      json({{"type", "module"},
            {"service_worker", "service-worker-9e3f156324d42f0ea4b6f4fce81d56fbd64a2143a3fdd60a130d9c90e5b4d688.js"}}));
  EXPECT_EQ((*manifest)["name"], "x");
  // A missing or null "background" is created.
  EXPECT_TRUE(session_manifest(json::parse(R"({"background":null})"), "n", 0)->at("background").is_object());
  EXPECT_TRUE(session_manifest(json::object(), "n", 0)->at("background").is_object());
  // A source that is not an object yields no manifest.
  EXPECT_FALSE(session_manifest(json::array(), "n", 0));
}

TEST(SessionCopy, WritesManifestFilesAndServiceWorker) {
  test::TempFolder temp;
  const std::string cache = (temp.path() / "cache").string();
  const std::string nonce = "a\"b\\c";
  auto copy = prepare_session_extension(kExtension, cache, nonce);
  ASSERT_TRUE(copy) << copy.error().display();
  // The copy goes to cache/automation-extension, and the path returned is the canonical one.
  EXPECT_EQ(*copy, fs::canonical(temp.path() / "cache" / "automation-extension"));

  // Only the owner may read the folder that holds the nonce.
  struct stat info {};
  ASSERT_EQ(::stat(copy->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  json manifest = json::parse(read(*copy / "manifest.json"));
  const std::string worker = service_worker_name(nonce);
  EXPECT_EQ(manifest["background"]["service_worker"], worker);
  EXPECT_EQ(manifest["key"], json::parse(read(kExtension / "manifest.json"))["key"]);
  // Written compact with sorted members.
  EXPECT_EQ(read(*copy / "manifest.json"), manifest.dump());

  const std::string source_worker = read(kExtension / "service-worker.js");
  // The nonce is written as a JavaScript string literal, with its quote and backslash escaped,
  // ahead of the unchanged source worker.
  EXPECT_EQ(read(*copy / worker), "globalThis.ostrelinPairingNonce = \"a\\\"b\\\\c\";\n" + source_worker);
  for (const char* name : {"locator.js", "media.css", "media-settings.js", "media-picker.html"}) {
    EXPECT_EQ(read(*copy / name), read(kExtension / name)) << name;
  }
  // The worker exists only under its nonce-derived name, and the bootstrap page is not copied.
  EXPECT_FALSE(fs::exists(*copy / "service-worker.js"));
  EXPECT_FALSE(fs::exists(*copy / "bootstrap.html"));

  // A second launch with a new nonce keeps the first worker and points at the new one.
  auto second = prepare_session_extension(kExtension, cache, "nonce-2");
  ASSERT_TRUE(second);
  EXPECT_TRUE(fs::exists(*copy / worker));
  EXPECT_EQ(json::parse(read(*copy / "manifest.json"))["background"]["service_worker"], service_worker_name("nonce-2"));
}

TEST(SessionCopy, ExistingCopyFolderIsNarrowedToTheOwner) {
  test::TempFolder temp;
  const auto folder = temp.path() / "cache" / "automation-extension";
  fs::create_directories(folder);
  // The folder starts open to everyone, to show that an existing folder is narrowed to 0700 and
  // not only a new one.
  fs::permissions(folder, fs::perms::all);
  ASSERT_TRUE(prepare_session_extension(kExtension, (temp.path() / "cache").string(), "n"));
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
}

TEST(NativeHostManifest, PointsAtTheCanonicalHost) {
  CleanAutomationEnv env;
  test::TempFolder temp;
  fs::create_directories(temp.path() / "bin");
  // The host is reached through a symlink; the manifest must name the canonical target instead.
  fs::create_symlink(kHost, temp.path() / "bin" / "host-link");
  const std::string profile = (temp.path() / "profile").string();
  ASSERT_TRUE(prepare_automation_native_host(profile, AutomationPaths{kExtension, temp.path() / "bin" / "host-link"}));
  // The manifest is expected compact with sorted keys, and its single allowed origin is the
  // automation extension.
  EXPECT_EQ(read(temp.path() / "profile" / "NativeMessagingHosts" / "com.ostrelin.automation.json"),
            R"({"allowed_origins":["chrome-extension://)" + std::string(kAutomationExtensionId) +
                R"(/"],"description":"Ostrelin automation bridge","name":"com.ostrelin.automation","path":")" +
                fs::canonical(kHost).string() + R"(","type":"stdio"})");
}

TEST(AutomationPreparation, SourcesAndFailures) {
  CleanAutomationEnv clean;
  test::TempFolder temp;
  auto request = test::account_request(temp.path());
  request.automation_bootstrap_url = bootstrap_prefix() + "n";
  const std::string kPrefix = "failed to launch browser: ";

  // An empty extension path from the environment is used as it is.
  {
    test::ScopedEnv empty("OSTRELIN_AUTOMATION_EXTENSION_PATH", "");
    // The empty path is not replaced by the configured kPaths.
    EXPECT_EQ(prepare_automation(request, "/usr/bin/chromium", kPaths).error().display(),
              kPrefix + "automation extension is not installed");
  }
  // Without a host program the copy is written, then the launch fails.
  auto missing_host =
      prepare_automation(request, "/usr/bin/chromium", AutomationPaths{kExtension, temp.path() / "no-host"});
  ASSERT_FALSE(missing_host);
  EXPECT_EQ(missing_host.error().display(), kPrefix + "automation native messaging host is not installed");
  // The extension copy is on disk even though the launch failed, so it is prepared before the host
  // is checked.
  EXPECT_TRUE(fs::exists(temp.path() / "cache" / "automation-extension" / "manifest.json"));
  // The environment overrides the configured host.
  {
    test::ScopedEnv host("OSTRELIN_AUTOMATION_NATIVE_HOST_PATH", kHost.string());
    // The environment's host stands in for the missing configured one, so preparation succeeds.
    EXPECT_TRUE(prepare_automation(request, "/usr/bin/chromium", AutomationPaths{kExtension, temp.path() / "no-host"}));
  }
  // The bootstrap check comes first.
  request.automation_bootstrap_url = "chrome-extension://x/bootstrap.html#n";
  // A bad URL gives the bootstrap error here, even with a different browser path and valid paths.
  EXPECT_EQ(prepare_automation(request, "/Applications/Google Chrome.app/x", kPaths).error().display(),
            kPrefix + "invalid automation bootstrap URL");
}

TEST(AutomationPaths, FirstConfigurationWins) {
  // No browser path; automation paths start unset.
  BrowserLauncher launcher(std::nullopt);
  EXPECT_FALSE(launcher.automation_paths());
  launcher.configure_automation_paths("/first/ext", "/first/host");
  // This second call is ignored; the expectations below still see the first values.
  launcher.configure_automation_paths("/second/ext", "/second/host");
  EXPECT_EQ(launcher.automation_paths()->extension_folder, "/first/ext");
  EXPECT_EQ(launcher.automation_paths()->native_host, "/first/host");
}

}  // namespace
