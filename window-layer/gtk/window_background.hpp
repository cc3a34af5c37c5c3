// The colour a top-level window shows of its own, under its page. Given the
// page's background, the window shows that one colour from its first picture
// on, until the page draws: neither the toolkit's grey nor the black of a
// window the display has not been told how to fill.
#pragma once

#include <gtk/gtk.h>

namespace window_layer::gtk {

// Gives the top-level `window` the background `colour`; call it before the
// window is shown.
void set_window_background(GtkWidget* window, const GdkRGBA& colour);

}  // namespace window_layer::gtk
