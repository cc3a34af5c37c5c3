// Local automation recordings: where their files live, and the commands that
// list and delete them.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

// <application data>/recordings/<organisation id>/<user id>, both ids in the
// canonical UUID form whatever form was sent. Neither created nor checked.
std::expected<std::filesystem::path, CommandError> recordings_directory(const window_layer::AppHandle& app,
                                                                        const std::string& organization_id,
                                                                        const std::string& user_id);

Command list_local_automation_recordings();
Command delete_local_automation_recording();

}  // namespace shell::commands
