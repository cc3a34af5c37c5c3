/*
 * Shows a native save chooser on the main thread and hands the chosen path, or none, to a
 * callback. `show` posts its work through `GtkApp::post`, builds a `GtkFileChooserNative` over the
 * window that `parent_` finds, and sets overwrite confirmation, a start folder, the proposed name
 * and one pattern filter per requested filter. A heap `PendingDialog` carries the chooser and the
 * callback to `on_response`, which reads the file, frees both, and only then calls the callback.
 */
#include "window-layer/gtk/gtk_save_dialog.hpp"

#include <gtk/gtk.h>

#include "window-layer/gtk/gtk_app.hpp"
#include "window-layer/save_folder.hpp"

namespace window_layer::gtk {

namespace {

// The user's download folder (XDG user directories, read by GLib), else home.
std::filesystem::path start_folder() {
  // GLib returns null when no download folder is configured; the optional then holds none, and
  // `save_start_folder` still receives the home folder.
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return save_start_folder(xdg ? std::optional<std::filesystem::path>(xdg) : std::nullopt, g_get_home_dir());
}

// Lives from `show` until the single response: `on_response` deletes it.
struct PendingDialog {
  GtkFileChooserNative* chooser = nullptr;
  std::function<void(std::optional<std::filesystem::path>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  std::optional<std::filesystem::path> chosen;
  // Any other response, such as cancelling or closing the dialog, leaves `chosen` empty, so `done`
  // receives none.
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(file);
      g_free(file);
    }
  }
  // The callback is moved out first, so it survives the deletion below and runs last, after the
  // chooser and the pending record are released.
  auto done = std::move(pending->done);
  g_object_unref(pending->chooser);
  delete pending;
  done(std::move(chosen));
}

}  // namespace

void GtkSaveDialog::show(const SaveDialogRequest& request,
                         std::function<void(std::optional<std::filesystem::path>)> done) {
  // The request is copied into the work, because the caller's reference need not live until the
  // main thread runs it.
  GtkApp::post([this, request, done = std::move(done)]() mutable {
    auto* pending = new PendingDialog{nullptr, std::move(done)};
    pending->chooser = gtk_file_chooser_native_new(request.title.c_str(), parent_(request.parent_window),
                                                   GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, start_folder().c_str());
    gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
    for (const FileFilter& filter : request.filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const std::string& extension : filter.extensions) {
        // Each extension becomes a glob: "png" gives "*.png".
        gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
      }
      gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the filter
    }
    // `pending` travels as the handler's data; `on_response` frees it.
    g_signal_connect(pending->chooser, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->chooser));
  });
}

}  // namespace window_layer::gtk
