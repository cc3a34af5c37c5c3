/*
 * Drives call_plugin with identifiers of the form plugin:name|command against a PluginEnvironment
 * built from a headless app, a window control that knows one window, an event hub, deep links and
 * a download folder. The tests check that a grant is decided before a command runs and that other
 * origins or window labels are refused. They also check that granted commands with no
 * implementation say so, and that the event, path and deep-link commands give back JSON. Every
 * event the hub delivers is recorded, so tests can inspect the listener and the message.
 */
#include <gtest/gtest.h>

#include <vector>

#include "window-layer/asset_scheme.hpp"
#include "window-layer/headless/headless_app.hpp"
#include "window-layer/plugin_calls.hpp"

namespace window_layer {
namespace {

using nlohmann::json;

// Only a window labelled main exists; the fullscreen flag shows whether a call really reached it.
class FakeWindows : public WindowControl {
 public:
  std::expected<void, std::string> set_fullscreen(std::string_view label, bool value) override {
    if (label != "main") return std::unexpected(std::string("window not found: ") + std::string(label));
    fullscreen = value;
    return {};
  }
  std::expected<bool, std::string> is_fullscreen(std::string_view label) override {
    if (label != "main") return std::unexpected(std::string("window not found"));
    return fullscreen;
  }
  bool fullscreen = false;
};

class PluginCallsTest : public ::testing::Test {
 protected:
  // Defaults to the app origin and the main window, the pair that receives grants here.
  PluginOutcome call(std::string_view identifier, const json& args, std::string_view origin = kAppOrigin,
                     std::string_view label = "main") {
    return call_plugin(env_, label, origin, identifier, args);
  }

  HeadlessApp app_{"/res", nullptr};
  FakeWindows windows_;
  std::vector<std::pair<EventListener, json>> delivered_;
  // Each delivery appends its listener and message to delivered_, which is declared first so that
  // it exists before the hub can deliver.
  EventHub events_{[this](const EventListener& l, const json& m) { delivered_.emplace_back(l, m); }};
  DeepLinks links_;
  // Declared last because it refers to the members above, which are built in declaration order;
  // the folder given here is what resolve_directory returns for download.
  PluginEnvironment env_{app_, windows_, events_, links_, "/home/u/Downloads"};
};

TEST_F(PluginCallsTest, GrantDecidesBeforeAnythingRuns) {
  struct Case {
    std::string_view identifier;
    json args;
    bool granted;
  };
  // Granted and refused identifiers are mixed; a refused call's error text contains "not allowed".
  const Case cases[] = {
      {"plugin:window|set_fullscreen", {{"label", "main"}, {"value", true}}, true},
      {"plugin:window|is_fullscreen", {{"label", "main"}}, true},
      {"plugin:deep-link|get_current", json::object(), true},
      {"plugin:window|set_size", {{"label", "main"}}, false},
      {"plugin:window|close", {{"label", "main"}}, false},
      {"plugin:updater|check", json::object(), false},
      {"plugin:deep-link|register", json::object(), false},
  };
  for (const Case& c : cases) {
    auto outcome = call(c.identifier, c.args);
    EXPECT_EQ(outcome.has_value(), c.granted) << c.identifier;
    if (!c.granted) {
      EXPECT_NE(outcome.error().get<std::string>().find("not allowed"), std::string::npos);
    }
  }
  // The one granted state change, set_fullscreen to true, reached the window.
  EXPECT_TRUE(windows_.fullscreen);
}

TEST_F(PluginCallsTest, OtherOriginsAndWindowsGetNothing) {
  // A foreign host, the opaque "null" origin, and the app origin in a window labelled other are
  // all refused, even for listen.
  for (auto [origin, label] : {std::pair{"https://example.com", "main"}, std::pair{"null", "main"},
                               std::pair{"ostrelin-app://localhost", "other"}}) {
    auto outcome = call("plugin:event|listen", {{"event", "x"}, {"handler", 1}}, origin, label);
    EXPECT_FALSE(outcome) << origin << " " << label;
  }
  EXPECT_FALSE(windows_.fullscreen);
}

TEST_F(PluginCallsTest, GrantedButUnprovidedCallsAreRefusedClearly) {
  // title passes the grant but has no implementation, and the error names it as window.title.
  auto outcome = call("plugin:window|title", {{"label", "main"}});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "window.title is not available in this window layer");
}

TEST_F(PluginCallsTest, EventsReachListenersOfTheirTargetUntilUnlistened) {
  // Handler 7 listens on any window, handler 8 only on a window labelled second.
  auto any = call("plugin:event|listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", 7}});
  auto other = call("plugin:event|listen",
                    {{"event", "e"}, {"target", {{"kind", "AnyLabel"}, {"label", "second"}}}, {"handler", 8}});
  ASSERT_TRUE(any && other);
  // Emitting to main reaches only handler 7, and the message holds the event name, the id that
  // listen returned, and the payload.
  ASSERT_TRUE(call("plugin:event|emit_to", {{"event", "e"}, {"target", {{"label", "main"}}}, {"payload", 1}}));
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].first.handler, 7u);
  EXPECT_EQ(delivered_[0].second, (json{{"event", "e"}, {"id", *any}, {"payload", 1}}));

  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", "e"}, {"eventId", *any}}));
  // After unlisten, a plain emit reaches only handler 8.
  events_.emit("e", 2);
  ASSERT_EQ(delivered_.size(), 2u);
  EXPECT_EQ(delivered_[1].first.handler, 8u);
}

TEST_F(PluginCallsTest, PathsAndDeepLinks) {
  // The joined path /data/accounts/../x is normalised to /data/x.
  EXPECT_EQ(call("plugin:path|join", {{"paths", {"/data", "accounts", "../x"}}}), json("/data/x"));
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "download"}}), json("/home/u/Downloads"));
  EXPECT_FALSE(call("plugin:path|resolve_directory", {{"directory", "nowhere"}}));
  // A path element that is not text makes the call fail.
  EXPECT_FALSE(call("plugin:path|join", {{"paths", {1}}}));

  EXPECT_EQ(call("plugin:deep-link|get_current", json::object()), json(nullptr));
  // Only arguments with a listed scheme count as deep links; --flag and the https URL are dropped.
  links_.set(deep_links_in({"--flag", "ostrelin://invite?token=t", "https://x"}, {"ostrelin"}));
  EXPECT_EQ(call("plugin:deep-link|get_current", json::object()), json({"ostrelin://invite?token=t"}));
}

}  // namespace
}  // namespace window_layer
