// The front end's side of the agent gateway: the heartbeat of the signed-in
// identity, polling and answering queued tool requests, the status,
// connecting and revoking agent clients, and uploading media for an agent.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

// "mcp_heartbeat", "mcp_next_request", "mcp_complete", "mcp_request_active",
// "mcp_status", "mcp_connect", "mcp_revoke", "mcp_upload_media".
std::vector<Command> mcp();

// Writes the REST API document to `path` (created or truncated, written in
// place). Gives the file's name, or the rejection text with the system's
// error, or with the document's own error when there is no document (then
// nothing is written).
std::expected<std::string, std::string> write_http_api_doc(const std::filesystem::path& path);
std::expected<std::string, std::string> write_http_api_doc(const std::filesystem::path& path,
                                                           const std::expected<std::string, std::string>& document);

// "mcp_download_http_api_doc": asks for a place in the save dialog and
// writes the document there; the saved file's name, or null when cancelled.
Command download_http_api_doc();

}  // namespace shell::commands
