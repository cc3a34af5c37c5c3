// The answer to the shell's exit requests: every window close and exit request
// reaches the page as "desktop-exit-requested"; the page asks whether the
// program may leave and then leaves. A refusal is shown and the program stays.
import { invoke as desktopInvoke, listen, subscribe, toError } from "../foundation/desktop";

export const EXIT_REQUESTED_EVENT = "desktop-exit-requested";
export const LEAVE_BLOCKED_TITLE = "暂时无法离开";

type Invoke = (command: "check_desktop_can_leave" | "finish_desktop_exit") => Promise<unknown>;

/**
 * One leave attempt at a time: a request that arrives while one runs is
 * ignored (the shell announces the next one when the user asks again).
 */
export function createExitRunner(invoke: Invoke, report: (text: string) => void): () => Promise<void> {
  let running = false;
  return async () => {
    if (running) return;
    running = true;
    try {
      await invoke("check_desktop_can_leave");
      await invoke("finish_desktop_exit");
    } catch (error) {
      report(toError(error).message);
    } finally {
      running = false;
    }
  };
}

function showLeaveBlocked(text: string): void {
  window.alert(`${LEAVE_BLOCKED_TITLE}\n${text}`);
}

/** Listens for exit requests while the frame is mounted; returns the clean-up. */
export function listenForExitRequests(report: (text: string) => void = showLeaveBlocked): () => void {
  const run = createExitRunner((command) => desktopInvoke(command), report);
  return subscribe(
    () => listen(EXIT_REQUESTED_EVENT, () => void run()),
    (error) => report(toError(error).message),
  );
}
