/*
 * Assembles the full list of commands handed to the dispatcher, in registration order. Single
 * commands are pushed one at a time, and the grouped factories (account runtime, ephemeral
 * sessions, exit and mcp) each return a vector whose commands are moved in. Registering a new
 * command means adding its factory call here, and the position chosen sets its place in the list.
 */
#include "apps/desktop/shell/commands/command_table.hpp"

#include "apps/desktop/shell/commands/accounts.hpp"
#include "apps/desktop/shell/commands/automation.hpp"
#include "apps/desktop/shell/commands/downloads.hpp"
#include "apps/desktop/shell/commands/ephemeral_sessions.hpp"
#include "apps/desktop/shell/commands/evidence.hpp"
#include "apps/desktop/shell/commands/exit.hpp"
#include "apps/desktop/shell/commands/extensions.hpp"
#include "apps/desktop/shell/commands/health.hpp"
#include "apps/desktop/shell/commands/links.hpp"
#include "apps/desktop/shell/commands/mcp.hpp"
#include "apps/desktop/shell/commands/proxy.hpp"
#include "apps/desktop/shell/commands/recording_arm.hpp"
#include "apps/desktop/shell/commands/recordings.hpp"
#include "apps/desktop/shell/commands/updates.hpp"
#include "apps/desktop/shell/commands/user_data.hpp"

namespace shell {

std::vector<Command> command_table() {
  std::vector<Command> table;
  table.push_back(commands::save_automation_screenshot());
  table.push_back(commands::prepare_browser_extensions());
  table.push_back(commands::open_external_url());
  table.push_back(commands::open_platform_authorization());
  table.push_back(commands::health());
  table.push_back(commands::test_local_proxy());
  table.push_back(commands::lookup_proxy_exit());
  table.push_back(commands::release_download_destination());
  table.push_back(commands::register_download_destination());
  table.push_back(commands::choose_download_destination());
  table.push_back(commands::list_local_automation_recordings());
  table.push_back(commands::delete_local_automation_recording());
  // Iterates over the three group factory functions as function pointers, so their commands land
  // in this order: account runtime, then ephemeral sessions, then exit.
  for (auto* group :
       {commands::account_runtime_commands, commands::ephemeral_session_commands, commands::exit_commands}) {
    // Each factory is called exactly once, and its returned commands are moved into the table
    // rather than copied.
    for (auto& command : group()) table.push_back(std::move(command));
  }
  table.push_back(commands::desktop_update_info());
  table.push_back(commands::download_desktop_update());
  table.push_back(commands::install_desktop_update());
  table.push_back(commands::open_desktop_installer());
  table.push_back(commands::commit_account_user_data());
  table.push_back(commands::restore_account_user_data());
  table.push_back(commands::prepare_automation_session());
  table.push_back(commands::wait_automation_session());
  table.push_back(commands::execute_automation_node());
  table.push_back(commands::clear_media_session());
  table.push_back(commands::configure_media_session());
  table.push_back(commands::arm_automation_recording());
  // The mcp group comes after the automation commands and before the HTTP API document download.
  for (auto& command : commands::mcp()) table.push_back(std::move(command));
  table.push_back(commands::download_http_api_doc());
  return table;
}

}  // namespace shell
