// Arming a recording of a running account browser: the session's automation
// extension starts recording, and the bridge stores what it delivers in a new
// recording file of the signed-in organisation and user.
#pragma once

#include "apps/desktop/shell/lib/dispatcher.hpp"

namespace shell::commands {

// "arm_automation_recording" {"accountId", "sessionId", "organizationId",
// "userId", "name", "platform"}: the new recording's id. Refused with
// RECORDING_ERROR.
Command arm_automation_recording();

}  // namespace shell::commands
