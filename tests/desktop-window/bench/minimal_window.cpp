// webkit-minimal-window (benchmarks only): the smallest WebKitGTK program, a
// window of the desktop program's size with one web view showing an empty
// page, or with "--text" a page with one line of text (a first picture of two
// colours, so that its first page includes the web process's start). The
// window benchmarks measure it beside ostrelin-desktop: what any WebKitGTK
// window costs, and so what the program adds. Its view has the program's
// WebKit settings that change what a first picture costs (drawing on the CPU,
// no GL set-up), so the floor is the same window the program would be.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_set_title(GTK_WINDOW(window), "webkit-minimal-window");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  const bool text = argc > 1 && g_strcmp0(argv[1], "--text") == 0;
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            text ? "<!doctype html><html><head></head><body><p>minimal</p></body></html>"
                                 : "<!doctype html><html><head></head><body></body></html>",
                            nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
