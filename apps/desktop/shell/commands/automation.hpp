// The automation commands: pairing an automation extension with its browser
// session, running automation nodes through it, and giving or withdrawing a
// session's media-library access. All of them reach the extension through the bridge.
#pragma once

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

// "prepare_automation_session" {"sessionId"}: the session's one-time pairing nonce.
Command prepare_automation_session();
// "wait_automation_session" {"sessionId"}: null once the session's extension has paired.
Command wait_automation_session();
// "execute_automation_node" {"sessionId", "commandId", "node", "deadlineAt"}:
// the extension's whole result message, under the operation gate; refused
// with AUTOMATION_SESSION_NOT_RUNNING unless a running account browser or a
// live ephemeral session has that session id (which keeps the latter alive).
Command execute_automation_node();
// "configure_media_session" {"sessionId", "apiBaseUrl", "authToken"}: null;
// the session's extension may browse the media library through the bridge.
// Refused with MEDIA_CONNECTION_FAILED.
Command configure_media_session();
// "clear_media_session" {"sessionId"}: null; the session's media access is gone.
Command clear_media_session();

}  // namespace shell::commands
