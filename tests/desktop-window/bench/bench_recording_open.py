#!/usr/bin/env python3
"""Benchmark: opening a recording at the recorder's limit in the real window
while an agent calls. The program runs under Xvfb, driven through
WebKitWebDriver, signed in to the service stand-in (on a free port, with the
build's demo certificate) with a recording of 2,000 clicks and one of 200
beside it. An agent calls GET /sessions through the program's HTTP API every
0.15 s all the while (the page answers each call). Each round presses
"编辑记录" on a recording and waits until every card has come onto the canvas;
it reports, for that opening:
  - how long it took (the press to the first frame with the canvas complete),
  - the longest time between two frames the window drew meanwhile (the page's
    requestAnimationFrame), that is, the longest the screen stood still,
  - the agent's longest wait among the calls made meanwhile (and until a
    second after), and how many waited over half a second.
The 200-step recording is the floor, and so are the agent's waits while the
list is shown and nothing opens (QUIET seconds a round). BUSY=n runs n busy loops beside the
program for the whole run (a busy machine); ROUNDS openings of each size
(default 3), alternating; GAPS=1 also prints, for each opening, every time
over 40 ms between two frames and when it began. With BEFORE=<another build folder> (an earlier checkout's build) that build's
program runs beside this one, each with its own display, stand-in and agent,
and their rounds alternate: a before and after under the same load.
Usage: bench_recording_open.py OSTRELIN_DESKTOP BUILD_FOLDER"""

import os
import statistics
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from bench_service import serve_member  # noqa: E402
from demo_service import PageSteps  # noqa: E402
from desktop_session import DesktopSessionTest, wait_until  # noqa: E402

DESKTOP, BUILD = (os.path.abspath(path) for path in sys.argv[1:3])
BEFORE = os.path.abspath(os.environ["BEFORE"]) if os.environ.get("BEFORE") else None
ROUNDS = int(os.environ.get("ROUNDS", "3"))
BUSY = int(os.environ.get("BUSY", "0"))
OWNER = "bench.recorder@window.example"
SIZES = (200, 2000)
CALL_EVERY = 0.15  # seconds between an agent's calls
SLOW_CALL = 0.5  # seconds: a wait an agent notices
AFTER = 1.0  # seconds after the opening still counted (the first view is fitted, the overview map drawn)
QUIET = 3.0  # seconds of each round with the list shown and nothing opening: the agent's floor

# Every frame the window draws, with the page's time, and the first frame that
# shows the canvas with every card (the editor marks it no longer busy).
FRAMES = """
const frames = { at: [], opened: null, pressed: null, running: true };
window.__benchFrames = frames;
const tick = (now) => {
  frames.at.push(now);
  if (frames.pressed !== null && frames.opened === null && document.querySelector('.graph-canvas[aria-busy="false"]'))
    frames.opened = now;
  if (frames.running) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
"""

PRESS_EDIT = """
const row = [...document.querySelectorAll('tbody tr')].find((r) => r.textContent.includes(arguments[0]));
const button = row && [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === '编辑记录');
if (!button) return false;
window.__benchFrames.pressed = performance.now();
button.click();
return true;
"""


def recording(organization, account, name, steps):
    """A recording of `steps` clicks as the service keeps it."""
    return {
        "organizationId": organization,
        "id": str(uuid.uuid4()),
        "accountId": account,
        "name": name,
        "platform": "TikTok",
        "state": "completed",
        "events": [
            {
                "id": f"e{index}",
                "action": "click",
                "target": {
                    "selector": f"#item-{index}",
                    "path": [],
                    "name": f"商品 {index}",
                    "candidates": [f"#item-{index}"],
                },
            }
            for index in range(1, steps + 1)
        ],
        "graph": None,
        "updatedAt": "2026-03-01T08:00:00.000Z",
    }


def name_of(steps):
    return f"{steps} 步录制"


class Agent(threading.Thread):
    """Calls GET /sessions every CALL_EVERY seconds; keeps (start, seconds, status) of each call."""

    def __init__(self, api):
        super().__init__(daemon=True)
        self.api = api
        self.calls = []
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            request = urllib.request.Request(self.api["baseUrl"] + "/sessions", headers=self.api["headers"])
            started = time.monotonic()
            try:
                with urllib.request.urlopen(request, timeout=200) as response:
                    response.read()
                    status = response.status
            except urllib.error.HTTPError as error:
                status = error.code
            except OSError:
                status = None
            self.calls.append((started, time.monotonic() - started, status))
            self.done.wait(CALL_EVERY)

    def waits(self, since, until):
        """The waits of the calls that were under way at some time in [since, until]."""
        return [seconds for started, seconds, _ in list(self.calls) if started <= until and started + seconds >= since]


class Window(PageSteps, DesktopSessionTest):
    """A program (`desktop`, of the build folder `build`) under WebKitWebDriver, signed in with the two
    recordings; `window_of` makes the class for a program."""

    desktop = DESKTOP
    build = BUILD

    @classmethod
    def prepare_home(cls, root):
        organization, [account] = serve_member(
            cls, cls.desktop, cls.build, OWNER, "录制基准团队", [{"displayName": "录制账号", "platform": "TikTok"}]
        )
        cls.service.set_data(
            {"automationRecordings": [recording(organization, account, name_of(steps), steps) for steps in SIZES]}
        )

    def measure(self):
        """Placeholder method name, so that an instance can be made outside a test run."""

    def api(self):
        """The REST connection of the signed-in team, as "HTTP API" makes it."""
        state, connection = self.invoke("mcp_connect", {"client": "api"})
        if state != "ok":
            raise AssertionError(f"mcp_connect: {connection}")
        return connection

    def open_list(self):
        """The recordings list (left from an editor with nothing changed, which asks nothing)."""
        self.script("location.hash = '#/automation/recordings'")
        wait_until(lambda: all(name_of(steps) in self.page_text() for steps in SIZES), 120, "the recordings")

    def open(self, steps, agent):
        """Opens the recording of `steps`; (seconds to open, longest frame gap, agent waits meanwhile)."""
        self.open_list()
        self.script(FRAMES)
        pressed = time.monotonic()
        if not self.script(PRESS_EDIT, name_of(steps)):
            raise AssertionError(f"no 编辑记录 for {name_of(steps)}")
        wait_until(lambda: self.script("return window.__benchFrames.opened") is not None, 180, f"{steps} steps open")
        seen = time.monotonic()
        time.sleep(AFTER)
        frames = self.script("window.__benchFrames.running = false; return window.__benchFrames")
        begun, opened = frames["pressed"], frames["opened"]
        shown = [at for at in frames["at"] if begun <= at <= opened + AFTER * 1000]
        gaps = [b - a for a, b in zip([begun, *shown], shown)]
        if os.environ.get("GAPS"):
            marks = [begun, *shown]
            print(
                "   gaps over 40 ms (at ms after the press: ms):",
                ", ".join(f"{marks[i] - begun:.0f}: {g:.0f}" for i, g in enumerate(gaps) if g > 40),
                f"| opened at {opened - begun:.0f}",
            )
        return (opened - begun) / 1000, max(gaps, default=0) / 1000, agent.waits(pressed, seen + AFTER)


def busy_loops(count):
    return [
        subprocess.Popen(["sh", "-c", "while :; do :; done"], start_new_session=True, stdout=subprocess.DEVNULL)
        for _ in range(count)
    ]


def line(steps, took, gap, waits):
    slow = sum(1 for wait in waits if wait > SLOW_CALL)
    return (
        f"{steps:5} steps: opened in {took:5.2f} s, screen still at most {gap:5.2f} s, "
        f"agent's longest wait {max(waits, default=0):5.2f} s ({slow} of {len(waits)} calls over {SLOW_CALL} s)"
    )


def window_of(desktop, build):
    """A started window of the program `desktop` (of `build`), signed in, with its agent calling."""
    window_class = type("Window", (Window,), {"desktop": desktop, "build": build})
    try:
        window_class.setUpClass()
        window = window_class("measure")
        window.signed_in(OWNER, window.password)
        window.agent = Agent(window.api())
        window.agent.start()
        window_class.addClassCleanup(window.agent.join, 210)
        window_class.addClassCleanup(window.agent.done.set)
        wait_until(lambda: any(status == 200 for _, _, status in window.agent.calls), 60, "the agent's first answer")
        window.open(SIZES[0], window.agent)  # the editor's module loaded once, as a user's second opening finds it
        return window
    except BaseException:
        window_class.doClassCleanups()
        raise


def run(windows):
    """ROUNDS rounds, each of every window in turn (the order turning round by round): the agent's waits
    with nothing opening, then an opening of each size."""
    results = {label: ({steps: [] for steps in SIZES}, []) for label in windows}
    for round_index in range(ROUNDS):
        order = list(windows.items())
        for label, window in order[round_index % len(order) :] + order[: round_index % len(order)]:
            by_size, quiet = results[label]
            window.open_list()
            since = time.monotonic()
            time.sleep(QUIET)
            quiet.extend(window.agent.waits(since, time.monotonic()))
            for steps in SIZES:
                result = window.open(steps, window.agent)
                by_size[steps].append(result)
                print(f"{label:11} {line(steps, *result)}", flush=True)
    for label, (by_size, quiet) in results.items():
        print(
            f"{label:11} {'nothing opening':22} agent's longest wait {max(quiet, default=0):.2f} s "
            f"({sum(1 for wait in quiet if wait > SLOW_CALL)} of {len(quiet)} calls over {SLOW_CALL} s, "
            f"{QUIET:.0f} s a round)",
            flush=True,
        )
        for steps in SIZES:
            took, gap, waits = zip(*by_size[steps])
            print(
                f"{label:11} {f'{steps} steps, all rounds':22} opened in {statistics.median(took):.2f} s (median), "
                f"screen still at most {max(gap):.2f} s, "
                f"agent's longest wait {max(max(w, default=0) for w in waits):.2f} s",
                flush=True,
            )


def main():
    loops = busy_loops(BUSY)
    try:
        time.sleep(5 if loops else 0)  # the load average follows
        print(
            f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores, {BUSY} busy loops beside "
            "(figures suffer under load)",
            flush=True,
        )
        builds = {"this build": (DESKTOP, BUILD)}
        if BEFORE:
            builds["before"] = (os.path.join(BEFORE, "bin", "ostrelin-desktop"), BEFORE)
        windows = {}
        try:
            for label, (desktop, build) in builds.items():
                windows[label] = window_of(desktop, build)
            run(windows)
        finally:
            for window in windows.values():
                type(window).doClassCleanups()
        print(f"load average {os.getloadavg()[0]:.1f} at the end", flush=True)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
