// Awaiting the native save dialog from a command task.
#pragma once

#include <filesystem>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "window-layer/save_dialog.hpp"

namespace shell {

// Shows the dialog and resumes the caller on its own executor with the chosen
// path, or none when the user cancelled. `request` must outlive the wait.
boost::asio::awaitable<std::optional<std::filesystem::path>> ask_save_path(
    window_layer::SaveDialog& dialog, const window_layer::SaveDialogRequest& request);

}  // namespace shell
