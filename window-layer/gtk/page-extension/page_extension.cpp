// Loaded by WebKit into the window's web processes: the one place where code of
// this program runs there. It sets the allocator's rounds as the window
// process sets its own (allocator_rounds.hpp) and leaves the terminal's Ctrl+C
// to the program; the page talks to the program through the script message
// bridge, not through this module.
#include <webkit2/webkit-web-extension.h>

#include <csignal>

#include "window-layer/gtk/allocator_rounds.hpp"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  window_layer::gtk::lengthen_scavenger_rounds();
  // A web process shares the program's process group, so Ctrl+C in the
  // terminal reaches it too. The program ends in order on that signal and ends
  // its web processes itself; killed first, the page would count as crashed.
  std::signal(SIGINT, SIG_IGN);
}
