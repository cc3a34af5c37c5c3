#include "runtime-engine/registry/stranded_sessions.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "common/io/files.hpp"
#include "common/io/remove_tree.hpp"
#include "runtime-engine/browser/leftover_browser.hpp"
#include "runtime-engine/ephemeral/session_folders.hpp"

namespace runtime_engine {

void end_stranded_session_browsers(const std::filesystem::path& sessions_folder, std::ostream& diagnostics,
                                   std::chrono::milliseconds grace, std::chrono::milliseconds helpers_end) {
  for (const auto& session : ephemeral::stranded_sessions(sessions_folder)) {
    auto browser = leftover_browser_process(session.browser, (session.folder / "user-data").string());
    if (!browser) continue;
    // Start-up runs before the program's runtime: the end is awaited on a
    // loop of its own. The profile goes with the folder, so there is nothing
    // to let the browser write first.
    LeftoverEnd end = LeftoverEnd::survived;
    boost::asio::io_context loop;
    boost::asio::co_spawn(loop, end_leftover_browser(browser->pid, std::chrono::milliseconds(0), grace, helpers_end),
                          [&end](std::exception_ptr, LeftoverEnd ended) { end = ended; });
    loop.run();
    diagnostics << leftover_line(*browser, "disposable session " + session.folder.filename().string(), end);
    // Removed here rather than by the reaping that follows: the ended browser
    // may still be a zombie its new parent has not collected, which a probe
    // takes for a live process.
    if (end != LeftoverEnd::survived) {
      if (auto removed = common::files::remove_tree(session.folder); !removed) {
        diagnostics << "disposable session " << session.folder.filename().string()
                    << " not removed: " << common::files::error_text(removed.error()) << '\n';
      }
    }
  }
  diagnostics.flush();
}

}  // namespace runtime_engine
