/*
 * Compiles every route pattern of the tool entries once into two tables. Patterns under
 * "{target}/browser/" go into the browser table without that prefix, and all others into the plain
 * table. route splits the path and sends "accounts|sessions/<id>/browser/…" to the browser table,
 * with the id as a fixed argument; everything else goes to the plain table. resolve matches each
 * compiled route segment by segment and keeps the matches with the most literal words. It then
 * picks by method, falling back to GET and then to the first match, and attaches the allowed
 * methods and payload members.
 */
#include "desktop-mcp/api/route.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "common/split.hpp"
#include "desktop-mcp/protocol/tool_entry.hpp"

namespace desktop_mcp::api {

namespace {

using Json = nlohmann::json;
using protocol::RestPath;
using protocol::ToolEntry;

// What a route's "{target}" stands for: the first segment and the argument
// the second one becomes.
struct Target {
  std::string_view word;
  std::string_view key;
};
// E.g. "sessions/42/browser/…" fixes {"sessionId": "42"}; browser_route stores the id as a string.
constexpr std::array<Target, 2> kTargets = {{{"accounts", "accountId"}, {"sessions", "sessionId"}}};
constexpr std::string_view kTargetPrefix = "{target}/browser/";

// In the order the "allow" header lists them.
constexpr std::array<std::string_view, 4> kMethods = {"GET", "POST", "PATCH", "DELETE"};

// word must equal the segment; text accepts any segment; number must pass path_number; action must
// name one of the route's actions once "-" is read as "_".
enum class Kind { word, text, number, action };

struct Segment {
  Kind kind;
  std::string_view text;  // the word, or the argument's name
};

struct Compiled {
  const ToolEntry* entry;
  const RestPath* path;
  std::vector<Segment> segments;  // of a browser route: those after "browser"
};

struct Tables {
  std::vector<Compiled> plain;
  std::vector<Compiled> browser;
};

Segment segment_of(const ToolEntry& entry, std::string_view text) {
  if (!text.starts_with('{')) return {Kind::word, text};
  // Strips the first and last characters: "{scriptId}" becomes "scriptId".
  std::string_view name = text.substr(1, text.size() - 2);
  if (name == "action") return {Kind::action, name};
  // nlohmann's at throws when the schema has no "properties"; this runs during the one-time table
  // build.
  const auto& properties = entry.input_schema.at("properties");
  auto property = properties.find(std::string(name));
  // Only a property typed "integer" makes a number segment, whose value is stored as an integer.
  // An unlisted name or any other type stays text.
  const bool integer = property != properties.end() && property->value("type", "") == "integer";
  return {integer ? Kind::number : Kind::text, name};
}

Compiled compile(const ToolEntry& entry, const RestPath& path, std::string_view pattern) {
  // Holds pointers to the entry and route stored in tool_entries(), not copies.
  Compiled compiled{&entry, &path, {}};
  for (auto text : common::text::split(pattern, '/')) compiled.segments.push_back(segment_of(entry, text));
  return compiled;
}

const Tables& tables() {
  // A function-local static: built on the first call, with initialisation serialised by the
  // language.
  static const Tables built = [] {
    Tables tables;
    for (const auto& entry : protocol::tool_entries()) {
      for (const auto& path : entry.routes) {
        if (path.pattern.starts_with(kTargetPrefix)) {
          tables.browser.push_back(compile(entry, path, path.pattern.substr(kTargetPrefix.size())));
        } else {
          tables.plain.push_back(compile(entry, path, path.pattern));
        }
      }
    }
    return tables;
  }();
  return built;
}

struct Match {
  const Compiled* route;
  // The arguments the path supplies, starting from those the caller passed in.
  Json fixed;
  // The count of literal words matched, used to rank competing routes.
  int words;
};

// A path word as an action name: every "-" read as "_".
std::string action_name(std::string_view word) {
  std::string name(word);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

bool fits(const Compiled& route, const Segment& segment, std::string_view value) {
  switch (segment.kind) {
    case Kind::word: return value == segment.text;
    case Kind::text: return true;
    case Kind::number: return path_number(value).has_value();
    case Kind::action: {
      const auto& actions = route.path->actions;
      return std::find(actions.begin(), actions.end(), action_name(value)) != actions.end();
    }
  }
  return false;
}

// The route's arguments from the segments, or none when a segment does not fit.
std::optional<Match> match(const Compiled& route, std::span<const std::string_view> segments, const Json& fixed) {
  // Lengths must match exactly: a pattern has no optional or trailing segments.
  if (route.segments.size() != segments.size()) return std::nullopt;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (!fits(route, route.segments[i], segments[i])) return std::nullopt;
  }
  Match found{&route, fixed, 0};
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& [kind, text] = route.segments[i];
    switch (kind) {
      case Kind::word: ++found.words; break;
      case Kind::text: found.fixed[std::string(text)] = std::string(segments[i]); break;
      case Kind::number: found.fixed[std::string(text)] = *path_number(segments[i]); break;
      // E.g. "open-tab" is stored as "open_tab".
      case Kind::action: found.fixed["action"] = action_name(segments[i]); break;
    }
  }
  // A route with an implied action overrides any action taken from a segment.
  if (!route.path->action.empty()) found.fixed["action"] = std::string(route.path->action);
  return found;
}

// Lists methods in kMethods order, e.g. "GET, DELETE"; a route method outside kMethods is never
// listed.
std::string allowed(const std::vector<Match>& matches) {
  std::string text;
  for (auto method : kMethods) {
    const bool accepted = std::any_of(matches.begin(), matches.end(),
                                      [method](const Match& m) { return m.route->path->method == method; });
    if (!accepted) continue;
    if (!text.empty()) text += ", ";
    text += method;
  }
  return text;
}

// None when the entry has no rest_members, so every schema member may come. When it has
// rest_members but none under this action (or there is no action), the list is empty, meaning
// nothing beyond the fixed arguments may come.
std::optional<std::vector<std::string_view>> payload_members(const ToolEntry& entry, const Json& fixed) {
  if (!entry.rest_members) return std::nullopt;
  const std::string action = fixed.value("action", "");
  for (const auto& [name, members] : *entry.rest_members) {
    if (name == action) return members;
  }
  return std::vector<std::string_view>{};
}

std::optional<RestRoute> resolve(const std::vector<Compiled>& table, std::span<const std::string_view> segments,
                                 std::string_view method, const Json& fixed) {
  std::vector<Match> matches;
  for (const auto& route : table) {
    if (auto found = match(route, segments, fixed)) matches.push_back(std::move(*found));
  }
  if (matches.empty()) return std::nullopt;
  // For "automation/scripts/validate", both the "validate" route (3 words) and the "{scriptId}"
  // route (2 words) match; the latter is dropped.
  const int most = std::max_element(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
                     return a.words < b.words;
                   })->words;
  std::erase_if(matches, [most](const Match& m) { return m.words < most; });
  auto with_method = [&matches](std::string_view wanted) {
    return std::find_if(matches.begin(), matches.end(),
                        [wanted](const Match& m) { return m.route->path->method == wanted; });
  };
  auto chosen = with_method(method);
  // browser_route passes an empty method, so it always takes the GET match or else the first one.
  if (chosen == matches.end()) chosen = with_method("GET");
  if (chosen == matches.end()) chosen = matches.begin();
  const auto& entry = *chosen->route->entry;
  auto members = payload_members(entry, chosen->fixed);
  // The method is the chosen route's and may differ from the request's; the handler compares them.
  return RestRoute{std::string(chosen->route->path->method), std::string(entry.name), std::move(chosen->fixed),
                   allowed(matches), std::move(members)};
}

}  // namespace

// "+42" gives 42; "", "+", "-1" and "4a" give none. "18446744073709551615" is accepted, while
// "18446744073709551616" fails the overflow check at its last digit.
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
  // Every path after "browser" has routes of one method only.
  return resolve(tables().browser, rest, {}, Json{{std::string(target_key), std::string(target_id)}});
}

std::optional<RestRoute> route(std::string_view path, std::string_view method) {
  const auto s = common::text::split(path, '/');
  // Needs a segment after "browser"; "sessions/1/browser", or an unknown first word, falls through
  // to the plain table.
  if (s.size() >= 4 && s[2] == "browser") {
    for (const auto& target : kTargets) {
      if (s[0] == target.word) return browser_route(target.key, s[1], std::span<const std::string_view>(s).subspan(3));
    }
  }
  return resolve(tables().plain, s, method, Json::object());
}

}  // namespace desktop_mcp::api
