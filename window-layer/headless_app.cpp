/*
 * Implements the windowless `HeadlessApp`: folders from `common::paths`, and events passed to the
 * sink, dropped when no sink is set.
 */
#include "window-layer/headless_app.hpp"

#include "common/paths.hpp"

namespace window_layer {

std::expected<std::filesystem::path, std::string> HeadlessApp::app_data_dir() const {
  return common::paths::app_data_dir();
}

std::expected<std::filesystem::path, std::string> HeadlessApp::app_cache_dir() const {
  return common::paths::app_cache_dir();
}

void HeadlessApp::emit(std::string_view event, const nlohmann::json& payload) {
  if (sink_) sink_(event, payload);
}

}  // namespace window_layer
