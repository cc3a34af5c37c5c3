// The save dialog as GtkFileChooserNative (the desktop portal where there is
// one), shown on the main thread over the window it belongs to.
#pragma once

#include <functional>

#include "window-layer/save_dialog.hpp"

typedef struct _GtkWindow GtkWindow;

namespace window_layer::gtk {

class GtkSaveDialog final : public SaveDialog {
 public:
  // `parent` finds the GTK window of a label (null when there is none); it is
  // called on the main thread.
  explicit GtkSaveDialog(std::function<GtkWindow*(const std::string& label)> parent) : parent_(std::move(parent)) {}

  void show(const SaveDialogRequest& request, std::function<void(std::optional<std::filesystem::path>)> done) override;

 private:
  std::function<GtkWindow*(const std::string&)> parent_;
};

}  // namespace window_layer::gtk
