/*
 * Implements the windowless `HeadlessApp`: folders come from `common::paths`, and events go to the
 * sink. The scripted save dialog reports each request through `report_dialog` as an emitted event,
 * and then answers from an environment variable.
 */
#include "window-layer/headless/headless_app.hpp"

#include <cstdlib>

#include "common/io/paths.hpp"

namespace window_layer {

std::expected<std::filesystem::path, std::string> HeadlessApp::app_data_dir() const {
  return common::paths::app_data_dir();
}

std::expected<std::filesystem::path, std::string> HeadlessApp::app_cache_dir() const {
  return common::paths::app_cache_dir();
}

void ScriptedSaveDialog::show(const SaveDialogRequest& request,
                              std::function<void(std::optional<std::filesystem::path>)> done) {
  // The report comes before the answer, so a listener sees the request even when the dialog is
  // cancelled.
  if (report_) report_(request);
  const char* folder = std::getenv("OSTRELIN_HARNESS_SAVE_DIR");
  // An unset or empty variable cancels: `done` still runs, with none.
  if (!folder || !*folder) return done(std::nullopt);
  // A folder "/tmp/out" and the name "a.txt" give "/tmp/out/a.txt".
  done(std::filesystem::path(folder) / request.proposed_name);
}

void HeadlessApp::report_dialog(const SaveDialogRequest& request) {
  nlohmann::json filters = nlohmann::json::array();
  for (const auto& filter : request.filters)
    filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
  emit("harness-save-dialog",
       {{"title", request.title}, {"proposedName", request.proposed_name}, {"filters", filters}});
}

void HeadlessApp::emit(std::string_view event, const nlohmann::json& payload) {
  if (sink_) sink_(event, payload);
}

}  // namespace window_layer
