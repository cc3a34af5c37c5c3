#include <gtest/gtest.h>

#include "common/json/json_write.hpp"
#include "runtime-engine/browser/fingerprint.hpp"
#include "runtime-engine/browser/launcher.hpp"
#include "runtime-engine/tests/request_fixture.hpp"

namespace {

using nlohmann::json;
using runtime_engine::browser::browser_fingerprint_for_major;
using runtime_engine::browser::fingerprint_seed;

browser_protocol::StartAccountRequest request_with(json config) {
  auto request = test::account_request("/p");
  request.fingerprint_config = std::move(config);
  return request;
}

TEST(Fingerprint, SeedDerivation) {
  const std::string kDerived = "95b3a22af92e17120d5ae18feff1ca43afcea85b379b91cd0486e80169adb5ec";
  auto request = test::account_request("/p");  // accountId "acct-1", digest "sha256:digest"
  EXPECT_EQ(fingerprint_seed(request), kDerived);
  request.fingerprint_seed = "";
  EXPECT_EQ(fingerprint_seed(request), kDerived);
  request.fingerprint_seed = "   ";
  EXPECT_EQ(fingerprint_seed(request), "   ");

  // The zero byte keeps "acct-1"+"sha256:digest" apart from "acct-"+"1sha256:digest".
  auto shifted = test::account_request("/p");
  shifted.account_id = "acct-";
  shifted.fingerprint_digest = "1sha256:digest";
  EXPECT_EQ(fingerprint_seed(shifted), "a375c2336de030e51ae4c840a8efd867da5df0f1b4a2aea97cb6053322ce171b");
  auto changed = test::account_request("/p");
  changed.fingerprint_digest = "sha256:digesT";
  EXPECT_NE(fingerprint_seed(changed), kDerived);
}

TEST(Fingerprint, PlatformsAndUserAgent) {
  auto mac = test::account_request("/p");
  json doc = browser_fingerprint_for_major(mac, 150);
  EXPECT_EQ(doc["browser"],
            json({{"userAgent",
                   "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/150.0.0.0 Safari/537.36"},
                  {"platformFamily", "macos"},
                  {"navigatorPlatform", "MacIntel"},
                  {"platformVersion", "15.0.0"},
                  {"architecture", "arm"},
                  {"bitness", "64"}}));
  EXPECT_EQ(doc["id"], "fp_acct-1");
  EXPECT_EQ(doc["network"]["webrtcPolicy"], "default");

  auto windows = test::account_request("/p");
  windows.environment_os = browser_protocol::EnvironmentOs::windows;
  windows.connection = browser_protocol::ProxyConnection{};
  doc = browser_fingerprint_for_major(windows, 151);
  EXPECT_EQ(doc["browser"]["userAgent"],
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/151.0.0.0 "
            "Safari/537.36");
  EXPECT_EQ(doc["browser"]["navigatorPlatform"], "Win32");
  EXPECT_EQ(doc["browser"]["platformVersion"], "10.0.0");
  EXPECT_EQ(doc["browser"]["architecture"], "x86");
  EXPECT_EQ(doc["network"]["webrtcPolicy"], "proxy_only");
  EXPECT_EQ(doc["geolocation"], json({{"source", "proxy_ip"}, {"permission", "block"}}));
}

TEST(Fingerprint, LanguagesAndTimezone) {
  struct Case {
    json config;
    json languages;
    json timezone;
  };
  const Case cases[] = {
      {json::parse(R"({"locale":{"languages":["", 5, "de-DE", "de-DE"]},"timezone":{"id":"Europe/Berlin"}})"),
       json::array({"de-DE", "de-DE"}), "Europe/Berlin"},
      {json::parse(R"({"locale":{"languages":[]},"timezone":{"id":""}})"), json::array({"en-US", "en"}), ""},
      {json::parse(R"({"locale":{"languages":["", null]},"timezone":{"id":5}})"), json::array({"en-US", "en"}), "UTC"},
      {json::parse(R"({"locale":{"languages":"fr"}})"), json::array({"en-US", "en"}), "UTC"},
      {json(nullptr), json::array({"en-US", "en"}), "UTC"},
      {json::array({1, 2}), json::array({"en-US", "en"}), "UTC"},
  };
  for (const auto& c : cases) {
    json locale = browser_fingerprint_for_major(request_with(c.config), 150)["locale"];
    EXPECT_EQ(locale["languages"], c.languages) << c.config;
    EXPECT_EQ(locale["uiLanguage"], c.languages[0]) << c.config;
    EXPECT_EQ(locale["timezone"], c.timezone) << c.config;
  }
}

TEST(Fingerprint, DeviceMemoryBuckets) {
  const std::pair<json, int> cases[] = {
      {0, 1}, {1, 1}, {3, 2}, {4, 4}, {7, 4}, {8, 8}, {64, 8}, {4.0, 8}, {-2, 8}, {"4", 8}, {nullptr, 8},
  };
  for (const auto& [memory, expected] : cases) {
    json doc = browser_fingerprint_for_major(request_with({{"hardware", {{"memoryGb", memory}}}}), 150);
    EXPECT_EQ(doc["hardware"]["deviceMemory"], expected) << memory;
    EXPECT_EQ(doc["hardware"]["hardwareConcurrency"], 8);
  }
  EXPECT_EQ(browser_fingerprint_for_major(request_with(json::object()), 150)["hardware"]["deviceMemory"], 8);
}

TEST(Fingerprint, Geolocation) {
  struct Case {
    json geolocation;
    bool proxied;
    json expected;
  };
  const Case cases[] = {
      {{{"source", "ip_snapshot"}, {"latitude", 52.5}},
       false,
       {{"source", "proxy_ip"},
        {"permission", "prompt"},
        {"latitude", 52.5},
        {"longitude", nullptr},
        {"accuracy", nullptr}}},
      {{{"source", "ip_snapshot"}, {"latitude", "x"}, {"longitude", 13}, {"accuracy", {1}}},
       true,
       {{"source", "proxy_ip"}, {"permission", "prompt"}, {"latitude", "x"}, {"longitude", 13}, {"accuracy", {1}}}},
      {{{"source", "IP_SNAPSHOT"}}, false, {{"source", "system"}, {"permission", "prompt"}}},
      {{{"source", "manual"}}, true, {{"source", "proxy_ip"}, {"permission", "block"}}},
  };
  for (const auto& c : cases) {
    auto request = request_with({{"geolocation", c.geolocation}});
    if (c.proxied) request.connection = browser_protocol::ProxyConnection{};
    EXPECT_EQ(browser_fingerprint_for_major(request, 150)["geolocation"], c.expected) << c.geolocation;
  }
}

TEST(Fingerprint, WrittenDocumentIsSortedAndIndentedByTwo) {
  auto request = test::account_request("/p");
  request.fingerprint_seed = "seed-1";
  const std::string text = common::json::write_indented(browser_fingerprint_for_major(request, 150), 2);
  const std::string expected = R"({
  "browser": {
    "architecture": "arm",
    "bitness": "64",
    "navigatorPlatform": "MacIntel",
    "platformFamily": "macos",
    "platformVersion": "15.0.0",
    "userAgent": "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/150.0.0.0 Safari/537.36"
  },
  "display": {
    "mode": "system"
  },
  "geolocation": {
    "permission": "prompt",
    "source": "system"
  },
  "graphics": {
    "gpuProfile": "auto",
    "webglImage": "seeded",
    "webglRenderer": "system",
    "webglVendor": "system",
    "webgpu": "disabled"
  },
  "hardware": {
    "deviceMemory": 8,
    "fontsProfile": "auto",
    "hardwareConcurrency": 8,
    "mediaDevicesProfile": "system",
    "speechVoicesProfile": "auto"
  },
  "id": "fp_acct-1",
  "locale": {
    "languages": [
      "en-US",
      "en"
    ],
    "timezone": "UTC",
    "uiLanguage": "en-US"
  },
  "mode": "generate",
  "network": {
    "webrtcPolicy": "default"
  },
  "noise": {
    "audioContext": "seeded",
    "canvas": "seeded",
    "clientRects": "native",
    "mediaDevices": "native"
  },
  "schemaVersion": 1,
  "seed": "seed-1"
})";
  EXPECT_EQ(text, expected);
}

TEST(PinnedBrowser, MajorVersions) {
  EXPECT_EQ(runtime_engine::browser::pinned_chromium_major("mac-x64"), 150u);
  EXPECT_EQ(runtime_engine::browser::pinned_chromium_major("linux-x64"), 153u);
  EXPECT_EQ(runtime_engine::browser::pinned_major(), 150u);
}

}  // namespace
