/*
 * Builds the bridge script for one window by filling placeholders in a fixed JavaScript template.
 * The origin, message handler name, per-run key and window label are each written in as a JSON
 * string literal, so quotes or backslashes in a value cannot break out of the script. At run time
 * the script stops unless it is in the top frame at the program's origin and the handler exists.
 * Otherwise it announces a random page id, tags every call with key and page id, and defines the
 * callback and listener registries as read-only window properties.
 */
#include "window-layer/gtk/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "window-layer/asset_scheme.hpp"

namespace window_layer::gtk {

namespace {

// invoke resolves with answer.ok when present. It returns a promise that never settles when the
// answer says the page ended, and rejects with answer.err, or a fixed text, otherwise.
constexpr std::string_view kSource = R"JS((function () {
  "use strict";
  if (window.top !== window || window.location.origin !== __ORIGIN__) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[__HANDLER__];
  if (!handler) return;
  var key = __KEY__;
  // This document's own id: the window answers only the page it shows now,
  // and a page it no longer shows gets no answer and takes no work.
  var page = Array.prototype.map
    .call(window.crypto.getRandomValues(new Uint8Array(16)), function (b) { return (b + 0x100).toString(16).slice(1); })
    .join("");
  handler.postMessage({ key: key, page: page, begin: true }).catch(function () {});
  var callbacks = new Map();
  var nextCallback = 1;

  function transformCallback(callback, once) {
    var id = nextCallback++;
    callbacks.set(id, { callback: callback, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function runCallback(id, data) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(data);
  }
  function invoke(cmd, args, options) {
    var message = { key: key, page: page, cmd: String(cmd), args: args === undefined ? {} : args };
    return handler.postMessage(message).then(function (text) {
      var answer = typeof text === "string" ? JSON.parse(text) : null;
      if (answer && Object.prototype.hasOwnProperty.call(answer, "ok")) return answer.ok;
      // The window shows another page now: this page's code waits for good.
      if (answer && answer.ended === true) return new Promise(function () {});
      throw answer ? answer.err : "invalid answer from the window layer";
    });
  }

  var listeners = {};
  var eventInternals = Object.freeze({
    registerListener: function (event, eventId, handlerId) {
      (listeners[event] = listeners[event] || {})[eventId] = handlerId;
    },
    unregisterListener: function (event, eventId) {
      var byId = listeners[event];
      if (!byId || !(eventId in byId)) return;
      unregisterCallback(byId[eventId]);
      delete byId[eventId];
    }
  });

  var label = __LABEL__;
  Object.defineProperty(window, "__OSTRELIN_INTERNALS__", {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      runCallback: runCallback,
      metadata: Object.freeze({
        currentWindow: Object.freeze({ label: label }),
        currentWebview: Object.freeze({ label: label })
      })
    })
  });
  Object.defineProperty(window, "__OSTRELIN_EVENT_PLUGIN_INTERNALS__", { value: eventInternals });
  Object.defineProperty(window, "isOstrelin", { value: true });
})();
)JS";

void replace(std::string& text, std::string_view name, const std::string& value) {
  // The search resumes just past the inserted value, so a value that itself contains the
  // placeholder is not expanded again. For example, a 9-character value written at offset 10
  // resumes the search at offset 19.
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
}

}  // namespace

std::string bridge_script(std::string_view label, std::string_view key) {
  std::string text(kSource);
  // dump() of a JSON string gives a quoted, escaped literal, e.g. ab"c becomes "ab\"c", ready to
  // stand as a JavaScript expression.
  replace(text, "__ORIGIN__", nlohmann::json(std::string(kAppOrigin)).dump());
  replace(text, "__HANDLER__", nlohmann::json(std::string(kBridgeHandler)).dump());
  replace(text, "__KEY__", nlohmann::json(std::string(key)).dump());
  replace(text, "__LABEL__", nlohmann::json(std::string(label)).dump());
  return text;
}

}  // namespace window_layer::gtk
