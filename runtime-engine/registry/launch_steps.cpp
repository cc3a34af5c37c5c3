/*
 * Two coroutine steps over a browser's ChildProcess. launch_and_check turns a launcher result into
 * a recorded, still-running browser or an error, removing the session folder on most failure
 * paths. settle_by_window is called once per listing pass to decide whether a browser is over.
 * Between passes it remembers the browser's window in the caller's optional.
 */
#include "runtime-engine/registry/launch_steps.hpp"

#include "common/io/files.hpp"
#include "runtime-engine/ephemeral/session_folders.hpp"
#include "runtime-engine/registry/proxy_gateway_link.hpp"

namespace runtime_engine {

Task<RuntimeResult<LaunchedBrowser>> launch_and_check(const BrowserLauncher& launcher,
                                                      const browser_protocol::StartAccountRequest& request,
                                                      const std::shared_ptr<ProxyGateway>& gateway,
                                                      std::chrono::milliseconds early_exit_check) {
  // A null gateway gives no proxy address, so a direct connection launches without a proxy server.
  auto child = launcher.launch(request, gateway_url(gateway));
  if (!child) {
    (void)ephemeral::cleanup(request);
    co_return std::unexpected(child.error());
  }
  const std::uint32_t pid = child->pid();
  // The pid must be recorded before the wait. If recording fails, the browser is killed first, and
  // the folder is removed only when kill_and_reap reports it gone.
  if (auto recorded = ephemeral::launched(request, pid); !recorded) {
    if (co_await kill_and_reap(*child)) (void)ephemeral::cleanup(request);
    co_return std::unexpected(RuntimeError::launch_failed(recorded.error()));
  }
  co_await sleep_for(early_exit_check);
  ChildPoll polled = child->poll();
  // A poll that could not check the process returns an error without removing the folder.
  if (auto* failed = std::get_if<ChildCheckFailed>(&polled))
    co_return std::unexpected(RuntimeError::launch_failed(common::files::error_text(failed->error)));
  if (auto* ended = std::get_if<ChildEnded>(&polled)) {
    (void)ephemeral::cleanup(request);
    co_return std::unexpected(RuntimeError::launch_failed("browser exited immediately with " + ended->status.text()));
  }
  co_return LaunchedBrowser{std::move(*child), pid};
}

Task<bool> settle_by_window(ChildProcess& child, std::uint32_t pid, bool headless, std::optional<std::uint32_t>& window,
                            const std::optional<window_lookup::WindowSnapshot>& windows) {
  if (std::holds_alternative<ChildEnded>(child.poll())) co_return true;
  if (headless || !windows) co_return false;
  // The first pass with a window list only learns the window. If none is found yet, the next pass
  // tries again.
  if (!window) {
    window = windows->browser_window_for(pid);
    co_return false;
  }
  // A window still listed means the browser runs; a vanished window means it is killed, and the
  // answer is whether it was reaped.
  if (windows->contains(pid, *window)) co_return false;
  co_return co_await kill_and_reap(child);
}

}  // namespace runtime_engine
