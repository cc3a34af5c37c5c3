// The native save dialog, behind an interface that tests replace.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace window_layer {

struct FileFilter {
  std::string name;                     // "Markdown"
  std::vector<std::string> extensions;  // {"md"}
};

struct SaveDialogRequest {
  std::string title;
  std::string proposed_name;
  std::vector<FileFilter> filters;
  std::string parent_window;  // label of the window the dialog belongs to
};

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Shows the dialog and calls `done` once, on any thread, with the chosen
  // path or none when the user cancelled.
  virtual void show(const SaveDialogRequest& request,
                    std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

}  // namespace window_layer
