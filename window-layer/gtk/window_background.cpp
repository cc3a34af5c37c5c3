#include "window-layer/gtk/window_background.hpp"

#include <string>

#include <fmt/format.h>

namespace window_layer::gtk {

namespace {

// The display fills the window with this background as it maps it, before GTK
// has drawn anything. Set as the window is realized: GTK hands the display a
// background only once it has worked out the window's style, which may come
// after the window is mapped.
void fill_on_map(GtkWidget* window, gpointer data) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(window), static_cast<const GdkRGBA*>(data));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

void set_window_background(GtkWidget* window, const GdkRGBA& colour) {
  g_signal_connect_data(
      window, "realize", G_CALLBACK(fill_on_map), gdk_rgba_copy(&colour),
      [](gpointer data, GClosure*) { gdk_rgba_free(static_cast<GdkRGBA*>(data)); }, G_CONNECT_AFTER);
  // What GTK draws under the web view until the view's first picture.
  gchar* text = gdk_rgba_to_string(&colour);
  const std::string css = fmt::format("window {{ background-color: {}; background-image: none; }}", text);
  g_free(text);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace window_layer::gtk
