#include "desktop-mcp/api/route.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "common/split.hpp"

namespace desktop_mcp::api {

namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 18> kActionNames = {
    "click",    "double_click", "right_click", "hover",        "focus",         "drag",
    "fill",     "type_text",    "press_key",   "set_checked",  "select_option", "scroll",
    "click_at", "wheel",        "navigate",    "open_new_tab", "upload",        "wait_for"};

constexpr std::array<std::string_view, 5> kTabOperations = {"select", "close", "back", "forward", "reload"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

RestRoute make(std::string_view method, std::string_view tool, Json fixed = Json::object()) {
  return RestRoute{std::string(method), std::string(tool), std::move(fixed)};
}

// A route whose one path parameter is `value` under `key`.
RestRoute with_id(std::string_view method, std::string_view tool, std::string_view key, std::string_view value) {
  return make(method, tool, Json{{std::string(key), std::string(value)}});
}

std::optional<RestRoute> one_segment(std::string_view first, std::string_view method) {
  if (first == "accounts") return make("GET", "list_accounts");
  if (first == "sessions") {
    return method == "POST" ? make("POST", "start_browser_session") : make("GET", "list_browser_sessions");
  }
  if (first == "contents") return method == "POST" ? make("POST", "create_content") : make("GET", "search_contents");
  if (first == "media") return make("POST", "upload_media");
  return std::nullopt;
}

std::optional<RestRoute> two_segments(std::string_view first, std::string_view second, std::string_view method) {
  if (first == "sessions") return with_id("DELETE", "stop_browser_session", "sessionId", second);
  if (first == "automation") {
    if (second == "schema") return make("GET", "get_automation_schema");
    if (second == "runs") return make("GET", "list_automation_runs");
    if (second == "scripts") return make("POST", "create_automation_script");
    return std::nullopt;
  }
  if (first == "contents") {
    return method == "PATCH" ? with_id("PATCH", "update_content", "contentId", second)
                             : with_id("GET", "get_content", "contentId", second);
  }
  return std::nullopt;
}

std::optional<RestRoute> three_segments(const std::vector<std::string_view>& s, std::string_view method) {
  if (s[0] == "accounts") {
    if (s[2] == "start") return with_id("POST", "start_account", "accountId", s[1]);
    if (s[2] == "stop") return with_id("POST", "stop_account", "accountId", s[1]);
    return std::nullopt;
  }
  if (s[0] == "sessions") {
    if (s[2] == "stop") return with_id("POST", "stop_browser_session", "sessionId", s[1]);
    return std::nullopt;
  }
  if (s[0] == "automation") {
    if (s[1] == "scripts") {
      if (s[2] == "validate") return make("POST", "validate_automation_script");
      return method == "PATCH" ? with_id("PATCH", "update_automation_script", "scriptId", s[2])
                               : with_id("GET", "get_automation_script", "scriptId", s[2]);
    }
    if (s[1] == "runs") return with_id("GET", "get_automation_run", "runId", s[2]);
    return std::nullopt;
  }
  if (s[0] == "contents") {
    if (s[2] == "copy") return with_id("POST", "copy_content", "contentId", s[1]);
    if (s[2] == "archive") return with_id("POST", "archive_content", "contentId", s[1]);
    if (s[2] == "restore") return with_id("POST", "restore_content", "contentId", s[1]);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> path_number(std::string_view segment) {
  if (segment.starts_with('+')) segment.remove_prefix(1);
  if (segment.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : segment) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<RestRoute> browser_route(std::string_view target_key, std::string_view target_id,
                                       std::span<const std::string_view> rest) {
  Json fixed{{std::string(target_key), std::string(target_id)}};
  auto browser = [&fixed](std::string_view method, std::string_view tool) -> std::optional<RestRoute> {
    return make(method, tool, std::move(fixed));
  };
  auto action = [&fixed, &browser](std::string_view method, std::string_view tool, std::string_view name) {
    fixed["action"] = std::string(name);
    return browser(method, tool);
  };

  if (rest.size() == 1) {
    const auto word = rest[0];
    if (word == "snapshot") return browser("GET", "browser_snapshot");
    if (word == "screenshot") return browser("GET", "browser_screenshot");
    if (word == "locator") return browser("GET", "get_element_locator");
    if (word == "tabs") return action("GET", "browser_tabs", "list");
    if (word == "dialog") return action("GET", "browser_dialog", "inspect");
    if (word == "downloads") return action("GET", "browser_downloads", "list");
    std::string name(word);
    std::replace(name.begin(), name.end(), '-', '_');
    if (!one_of(kActionNames, name)) return std::nullopt;
    return action("POST", "browser_action", name);
  }
  if (rest.size() == 2) {
    if (rest[0] == "dialog" && (rest[1] == "accept" || rest[1] == "dismiss")) {
      return action("POST", "browser_dialog", rest[1]);
    }
    if (rest[0] == "downloads") {
      auto id = path_number(rest[1]);
      if (!id) return std::nullopt;
      fixed["downloadId"] = *id;
      return action("GET", "browser_downloads", "get");
    }
    return std::nullopt;
  }
  if (rest.size() == 3) {
    auto id = path_number(rest[1]);
    if (!id) return std::nullopt;
    if (rest[0] == "tabs" && one_of(kTabOperations, rest[2])) {
      fixed["tabId"] = *id;
      return action("POST", "browser_tabs", rest[2]);
    }
    if (rest[0] == "downloads" && rest[2] == "wait") {
      fixed["downloadId"] = *id;
      return action("POST", "browser_downloads", "wait");
    }
  }
  return std::nullopt;
}

std::optional<RestRoute> route(std::string_view path, std::string_view method) {
  const auto s = common::text::split(path, '/');
  switch (s.size()) {
    case 1: return one_segment(s[0], method);
    case 2: return two_segments(s[0], s[1], method);
    case 3: return three_segments(s, method);
    default: break;
  }
  if (s[0] == "automation" && s.size() == 4 && s[1] == "scripts" && s[3] == "runs") {
    return with_id("POST", "run_automation_script", "scriptId", s[2]);
  }
  if ((s[0] == "accounts" || s[0] == "sessions") && s[2] == "browser") {
    const std::string_view key = s[0] == "accounts" ? "accountId" : "sessionId";
    return browser_route(key, s[1], std::span<const std::string_view>(s).subspan(3));
  }
  return std::nullopt;
}

}  // namespace desktop_mcp::api
