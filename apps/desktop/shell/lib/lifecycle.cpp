/*
 * Guards against leaving without approval. Close and exit requests become an announcement to the
 * front end, and the call reports whether the request was prevented.
 */
#include "apps/desktop/shell/lib/lifecycle.hpp"

#include <nlohmann/json.hpp>

namespace shell::lifecycle {

void request_exit(window_layer::AppHandle& app) {
  app.show_main_window();
  app.emit(kExitRequestedEvent, nullptr);
}

bool prevent_exit(window_layer::AppHandle& app, const ExitState& exit, std::optional<int> code) {
  // A restart passes before the approval check, so an update can restart even while the exit is
  // unapproved.
  if (code == window_layer::kRestartExitCode) return false;
  // Once the approved flag is set, an exit passes without another announcement.
  if (exit.approved.load()) return false;
  request_exit(app);
  return true;
}

bool prevent_close(window_layer::AppHandle& app) {
  request_exit(app);
  return true;
}

}  // namespace shell::lifecycle
