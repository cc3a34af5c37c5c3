// Disposable-session browsers that a killed run of the program left behind:
// the program is gone, the session folder stays, and the browser its owner
// file names runs on with the folder's profile. Start-up ends them before
// the folders are reaped, so that nothing of such a session outlives the
// next start.
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>

namespace runtime_engine {

// Ends the browser of each stranded session directly inside
// `sessions_folder` (ephemeral::stranded_sessions) when it is a live process
// of this user, not started by this run, with the session's profile on its
// command line, as a stop ends a session's browser: SIGTERM and up to
// `grace`, then SIGKILL, then what is left of its own process group within
// `helpers_end`; then removes the session folder. Writes one line for each
// to `diagnostics` and blocks until they have ended. A process under the recorded id that is not such a
// browser is left alone, and with it its folder.
void end_stranded_session_browsers(const std::filesystem::path& sessions_folder, std::ostream& diagnostics,
                                   std::chrono::milliseconds grace = std::chrono::seconds(10),
                                   std::chrono::milliseconds helpers_end = std::chrono::seconds(2));

}  // namespace runtime_engine
