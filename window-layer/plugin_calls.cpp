/*
 * Runs a page's plugin call. call_plugin parses the identifier and checks the permission for the
 * window label and origin, then routes by family to the event, path or window handler, or answers
 * deep links from the shared DeepLinks store. Each handler reads its arguments through member and
 * turns a missing or mistyped one into a rejection naming the key, the command and what was
 * expected. DeepLinks guards its list with a mutex, so set and current may run on different
 * threads.
 */
#include "window-layer/plugin_calls.hpp"

#include <fmt/format.h>

#include "window-layer/permissions.hpp"

namespace window_layer {

void DeepLinks::set(std::vector<std::string> urls) {
  std::lock_guard lock(mutex_);
  urls_ = std::move(urls);
}

std::optional<std::vector<std::string>> DeepLinks::current() const {
  std::lock_guard lock(mutex_);
  // An empty list reads as no links, so a page receives null rather than an empty array.
  if (urls_.empty()) return std::nullopt;
  return urls_;
}

std::vector<std::string> deep_links_in(const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (const std::string& argument : arguments) {
    for (const std::string& scheme : schemes) {
      if (argument.starts_with(scheme + "://")) {
        links.push_back(argument);
        break;
      }
    }
  }
  return links;
}

namespace {

using nlohmann::json;

PluginOutcome refuse(std::string text) { return std::unexpected(json(std::move(text))); }

PluginOutcome invalid(const PluginCommand& call, std::string_view key, std::string_view expected) {
  return refuse(fmt::format("invalid args `{}` for command `{}`: expected {}", key, call.command, expected));
}

// The member `key` of `args` when it has the JSON type `kind` (an unsigned
// number also when it came as a non-negative signed one).
const json* member(const json& args, std::string_view key, json::value_t kind) {
  if (!args.is_object()) return nullptr;
  auto found = args.find(key);
  if (found == args.end()) return nullptr;
  if (found->type() == kind) return &*found;
  // A signed integer passes as unsigned only when non-negative: a signed 5 is returned, a -1 gives
  // null.
  bool unsigned_number =
      kind == json::value_t::number_unsigned && found->is_number_integer() && found->get<std::int64_t>() >= 0;
  return unsigned_number ? &*found : nullptr;
}

PluginOutcome event_call(PluginEnvironment& env, const PluginCommand& call, std::string_view label, const json& args) {
  const json* event = member(args, "event", json::value_t::string);
  // Every event command needs a non-empty event name, checked before the command is looked at.
  if (!event || event->get_ref<const std::string&>().empty()) return invalid(call, "event", "a non-empty event name");
  const std::string& name = event->get_ref<const std::string&>();

  if (call.command == "listen") {
    const json* handler = member(args, "handler", json::value_t::number_unsigned);
    if (!handler) return invalid(call, "handler", "a callback number");
    EventTarget target;
    if (const json* t = member(args, "target", json::value_t::object)) {
      // A target object without "kind" counts as "Any" and keeps the default target. Any other
      // kind targets the given label, or an empty label when none is given.
      std::string kind = t->value("kind", "Any");
      if (kind != "Any") target = EventTarget{false, t->value("label", "")};
    }
    return json(env.events.listen(name, std::move(target), std::string(label), handler->get<std::uint64_t>()));
  }
  if (call.command == "unlisten") {
    const json* id = member(args, "eventId", json::value_t::number_unsigned);
    if (!id) return invalid(call, "eventId", "an event id");
    env.events.unlisten(name, id->get<std::uint32_t>());
    return json(nullptr);
  }
  // A missing payload is sent as null by both emit and emit_to.
  json payload = args.is_object() && args.contains("payload") ? args.at("payload") : json(nullptr);
  if (call.command == "emit") {
    env.events.emit(name, payload);
    return json(nullptr);
  }
  // emit_to
  const json* target = member(args, "target", json::value_t::object);
  std::string to = target ? target->value("label", "") : std::string();
  env.events.emit_to(to, name, payload);
  return json(nullptr);
}

PluginOutcome path_call(PluginEnvironment& env, const PluginCommand& call, const json& args) {
  if (call.command == "join") {
    const json* parts = member(args, "paths", json::value_t::array);
    if (!parts) return invalid(call, "paths", "an array of texts");
    std::filesystem::path joined;
    for (const json& part : *parts) {
      if (!part.is_string()) return invalid(call, "paths", "an array of texts");
      // Appending an absolute part replaces everything before it. lexically_normal then folds "."
      // and "..", so ["a", "b/../c"] gives "a/c".
      joined /= part.get<std::string>();
    }
    return json(joined.lexically_normal().string());
  }
  if (call.command == "resolve_directory") {
    const json* code = member(args, "directory", json::value_t::string);
    if (!code) return invalid(call, "directory", "a directory code");
    std::filesystem::path folder;
    const std::string& which = code->get_ref<const std::string&>();
    if (which == "appData") {
      auto data = env.app.app_data_dir();
      // A failure to find the app data folder rejects with that failure's own text.
      if (!data) return refuse(data.error());
      folder = *data;
    } else if (which == "download") {
      folder = env.download_dir;
    } else {
      return refuse(fmt::format("unknown directory code: {}", which));
    }
    // The optional "path" is appended below the chosen folder. A non-string "path" is ignored
    // rather than rejected.
    if (const json* sub = member(args, "path", json::value_t::string)) folder /= sub->get<std::string>();
    return json(folder.string());
  }
  return refuse(fmt::format("path.{} is not available in this window layer", call.command));
}

PluginOutcome window_call(PluginEnvironment& env, const PluginCommand& call, const json& args) {
  // The label is required before the command is checked, so is_fullscreen needs it too.
  const json* label = member(args, "label", json::value_t::string);
  if (!label) return invalid(call, "label", "a window label");
  const std::string& name = label->get_ref<const std::string&>();
  if (call.command == "set_fullscreen") {
    const json* value = member(args, "value", json::value_t::boolean);
    if (!value) return invalid(call, "value", "a boolean");
    auto done = env.windows.set_fullscreen(name, value->get<bool>());
    if (!done) return refuse(done.error());
    return json(nullptr);
  }
  // Every command other than set_fullscreen reaches here. call_plugin routes only is_fullscreen
  // besides it.
  auto fullscreen = env.windows.is_fullscreen(name);
  if (!fullscreen) return refuse(fullscreen.error());
  return json(*fullscreen);
}

}  // namespace

PluginOutcome call_plugin(PluginEnvironment& env, std::string_view label, std::string_view origin,
                          std::string_view identifier, const nlohmann::json& args) {
  auto call = parse_plugin_command(identifier);
  if (!call) return refuse(fmt::format("command {} not found", identifier));
  // The permission is checked before any argument is read, so a refused call never gets an
  // argument error.
  if (!plugin_command_allowed(label, origin, *call)) return refuse(plugin_refusal_text(*call));

  if (call->family == "event") return event_call(env, *call, label, args);
  if (call->family == "path") return path_call(env, *call, args);
  // Other window commands are not routed here. They fall through to the final "not available"
  // refusal.
  if (call->family == "window" && (call->command == "set_fullscreen" || call->command == "is_fullscreen")) {
    return window_call(env, *call, args);
  }
  if (call->family == "deep-link") {
    auto links = env.deep_links.current();
    return links ? json(*links) : json(nullptr);
  }
  return refuse(fmt::format("{}.{} is not available in this window layer", call->family, call->command));
}

}  // namespace window_layer
