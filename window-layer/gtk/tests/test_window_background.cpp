// A window given its page's background shows that colour from its first
// picture: as the display maps it, before GTK has drawn anything, and where
// GTK draws it under its content (only where a display is available: the
// "window_layer.window_background_xvfb" test runs this under Xvfb).
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

// After gtest: X11's macros (None, Bool) would break its headers.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/wait_until.hpp"
#include "window-layer/gtk/window_background.hpp"

namespace window_layer::gtk {
namespace {

using namespace std::chrono_literals;

// The colour the display holds in the middle of `window`, "#rrggbb".
std::string middle_colour(GtkWidget* window) {
  GdkWindow* shown = gtk_widget_get_window(window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(shown));
  XSync(display, False);
  const int width = gdk_window_get_width(shown), height = gdk_window_get_height(shown);
  XImage* image = XGetImage(display, GDK_WINDOW_XID(shown), width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return "no picture";
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return fmt::format("#{:06x}", pixel & 0xFFFFFF);
}

TEST(WindowBackground, TheWindowShowsItsPagesColourFromItsFirstPicture) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  const std::string page = "#f7f8fb";
  GdkRGBA colour;
  ASSERT_TRUE(gdk_rgba_parse(&colour, page.c_str()));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
  set_window_background(window, colour);
  bool drawn = false;
  g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
                           *static_cast<bool*>(data) = true;
                           return FALSE;
                         }),
                         &drawn);

  // Shown, and the main loop not yet run: the display filled the window.
  gtk_widget_show(window);
  EXPECT_EQ(middle_colour(window), page) << "as the display maps it";

  // GTK's own first drawing.
  ASSERT_TRUE(test_support::wait_until(
      [&] {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        return drawn;
      },
      30s));
  EXPECT_EQ(middle_colour(window), page) << "as GTK draws it";
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace window_layer::gtk
