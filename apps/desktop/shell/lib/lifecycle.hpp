// The program never quits on a bare close or exit request: each one is turned
// into the event "desktop-exit-requested", after which the front end asks
// "check_desktop_can_leave" and "finish_desktop_exit". Only an approved exit
// and a restart pass.
#pragma once

#include <optional>
#include <string_view>

#include "apps/desktop/shell/state/exit_state.hpp"
#include "window-layer/app_handle.hpp"

namespace shell::lifecycle {

inline constexpr std::string_view kExitRequestedEvent = "desktop-exit-requested";

// Brings the window "main" forward where the backend can, then announces the
// request to the front end (no payload).
void request_exit(window_layer::AppHandle& app);

// An exit request of the application, with its exit code if it carries one:
// true when it is to be prevented (and was announced).
bool prevent_exit(window_layer::AppHandle& app, const ExitState& exit, std::optional<int> code);

// A window's close request: always prevented and announced.
bool prevent_close(window_layer::AppHandle& app);

}  // namespace shell::lifecycle
