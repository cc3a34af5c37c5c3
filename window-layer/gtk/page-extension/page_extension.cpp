// Loaded by WebKit into the window's web processes: the one place where code of
// this program runs there. It only sets the allocator's rounds as the window
// process sets its own (allocator_rounds.hpp); the page talks to the program
// through the script message bridge, not through this module.
#include <webkit2/webkit-web-extension.h>

#include "window-layer/gtk/allocator_rounds.hpp"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  window_layer::gtk::lengthen_scavenger_rounds();
}
