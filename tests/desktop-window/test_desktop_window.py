#!/usr/bin/env python3
"""The real ostrelin-desktop window, driven through WebKitWebDriver under Xvfb.

Usage: test_desktop_window.py <ostrelin-desktop> <folder for the screenshot>
"""
import ctypes
import http.server
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

from desktop_session import (
    APP_ORIGIN,
    DesktopSessionTest,
    processes,
    remove_tree,
    start_xvfb,
    stop,
    user_home,
    wait_until,
)

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "runtime"))
from runtime_fixtures import LEAVE_REFUSAL, SLEEPER, account_request, fake_browser  # noqa: E402

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
SHOT_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "build"


def programs_on(runtime_dir, variable="XDG_RUNTIME_DIR"):
    """How many desktop programs run with `runtime_dir` as their `variable`."""
    program = os.path.realpath(DESKTOP).encode()
    mark = variable.encode() + b"=" + runtime_dir.encode()
    count = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe").encode() != program:
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                count += mark in f.read().split(b"\0")
        except OSError:
            continue
    return count


class XClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessage), ("pad", ctypes.c_long * 24)]


def ask_window_to_close(display_name, window):
    """What a window manager's close button sends: WM_DELETE_WINDOW."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


class Recorder(http.server.BaseHTTPRequestHandler):
    """A foreign origin on 127.0.0.1 that records every request it gets."""

    requests = []

    def do_GET(self):
        Recorder.requests.append(self.path)
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(b"<p>foreign</p>")

    def log_message(self, *args):
        pass


class DesktopWindowTest(DesktopSessionTest):
    """What the page and the window layer do in a running window. Each test
    leaves the window on the start page and running."""

    desktop = DESKTOP

    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recorder)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.addClassCleanup(cls.server.server_close)
        cls.addClassCleanup(cls.server.shutdown)
        cls.foreign = f"http://127.0.0.1:{cls.server.server_address[1]}"
        super().setUpClass()

    def setUp(self):
        wait_until(lambda: "Ostrelin" in self.script("return document.body.innerText"), 30, "the start page")

    def test_window_opens_on_the_embedded_start_page(self):
        self.assertEqual(self.call("GET", self.session + "/title"), "Ostrelin")
        self.assertEqual(self.call("GET", self.session + "/url"), APP_ORIGIN + "/index.html")
        rect = self.call("GET", self.session + "/window/rect")
        self.assertEqual((rect["width"], rect["height"]), (1440, 900))
        self.assertEqual(self.script("return [innerWidth, innerHeight]"), [1440, 900])
        # A picture of the window as the X server shows it, for reviewers.
        self.call(
            "POST",
            self.session + "/execute/async",
            {"script": "requestAnimationFrame(() => requestAnimationFrame(arguments[0]))", "args": []},
        )
        os.makedirs(SHOT_DIR, exist_ok=True)
        geometry = f"{rect['width']}x{rect['height']}+{rect['x']}+{rect['y']}"
        subprocess.run(
            [
                "import",
                "-display",
                self.env["DISPLAY"],
                "-window",
                "root",
                "-crop",
                geometry,
                "+repage",
                os.path.join(SHOT_DIR, "desktop-window.png"),
            ],
            check=True,
            timeout=30,
        )

    def test_the_web_process_runs_with_the_programs_page_module(self):
        # The module beside the program sets the web process's allocator rounds.
        def mapped():
            for pid in web_processes(self.driver.pid):
                with open(f"/proc/{pid}/maps") as f:
                    if "/page-extensions/ostrelin-page-extension.so" in f.read():
                        return pid
            return None

        wait_until(mapped, 30, "the page module in the web process")

    def test_page_invokes_commands_and_window_layer_calls(self):
        self.assertEqual(self.invoke("health"), ("ok", {"status": "ok", "service": "ostrelin-desktop"}))
        self.assertEqual(self.invoke("no_such_command"), ("err", "command no_such_command not found"))
        cases = [
            ("plugin:window|set_fullscreen", {"label": "main", "value": False}, "ok"),
            ("plugin:window|is_fullscreen", {"label": "main"}, "ok"),
            ("plugin:deep-link|get_current", {}, "ok"),
            ("plugin:path|join", {"paths": ["/a", "b"]}, "ok"),
            ("plugin:window|set_size", {"label": "main", "value": {"width": 10, "height": 10}}, "err"),
            ("plugin:window|close", {"label": "main"}, "err"),
            ("plugin:updater|check", {}, "err"),
            ("plugin:deep-link|register", {"protocol": "x"}, "err"),
        ]
        for command, args, kind in cases:
            with self.subTest(command=command):
                outcome, value = self.invoke(command, args)
                self.assertEqual(outcome, kind, value)
        self.assertIn("not allowed", self.invoke("plugin:window|set_size", {"label": "main"})[1])
        self.assertEqual(self.invoke("plugin:path|join", {"paths": ["/a", "b"]}), ("ok", "/a/b"))

    def test_page_events_reach_listeners(self):
        got = self.call(
            "POST",
            self.session + "/execute/async",
            {
                "script": """
            const done = arguments[0];
            const bridge = window.__OSTRELIN_INTERNALS__;
            const handler = bridge.transformCallback(e => done(e));
            bridge.invoke('plugin:event|listen', {event: 'ping', target: {kind: 'Any'}, handler})
              .then(() => bridge.invoke('plugin:event|emit', {event: 'ping', payload: {n: 1}}));""",
                "args": [],
            },
        )
        self.assertEqual((got["event"], got["payload"]), ("ping", {"n": 1}))

    def test_content_security_policy_refuses_plain_http(self):
        violated = self.call(
            "POST",
            self.session + "/execute/async",
            {
                "script": """
            const done = arguments[1];
            document.addEventListener('securitypolicyviolation', e => {
              if (e.blockedURI.endsWith('/csp')) done(e.violatedDirective);
            });
            fetch(arguments[0] + '/csp').catch(() => {});""",
                "args": [self.foreign],
            },
        )
        self.assertEqual(violated, "connect-src")
        self.assertNotIn("/csp", Recorder.requests)

    def test_sub_frame_of_another_origin_gets_no_bridge(self):
        frame = self.script(
            """
            const f = document.createElement('iframe');
            f.setAttribute('sandbox', 'allow-scripts');
            f.srcdoc = '<p>other origin</p>';
            document.body.appendChild(f);
            return f;"""
        )
        self.call("POST", self.session + "/frame", {"id": frame})
        try:
            wait_until(lambda: self.script("return document.body && document.body.innerText"), 30, "the frame")
            seen = self.script(
                "return [location.origin, document.body.innerText, typeof window.__OSTRELIN_INTERNALS__]"
            )
            self.assertEqual(seen, ["null", "other origin", "undefined"])
            # Posting straight to the message handler gets a refusal, never a command.
            answer = self.call(
                "POST",
                self.session + "/execute/async",
                {
                    "script": """
                const done = arguments[0];
                const handler = window.webkit && window.webkit.messageHandlers.ostrelin;
                if (!handler) return done('no handler');
                handler.postMessage({cmd: 'health', args: {}}).then(r => done(r), e => done(String(e)));""",
                    "args": [],
                },
            )
            self.assertEqual(json.loads(answer), {"err": "the window layer answers only the program's own page"})
        finally:
            self.call("POST", self.session + "/frame/parent", {})

    def test_main_frame_stays_on_the_program_origin(self):
        self.script("location.href = arguments[0] + '/away'", self.foreign)
        wait_until(
            lambda: "refused navigation of the main frame to " + self.foreign in self.driver_log(), 10, "the refusal"
        )
        self.assertEqual(self.call("GET", self.session + "/url"), APP_ORIGIN + "/index.html")
        self.assertEqual(self.invoke("health")[0], "ok")

    def test_second_launch_hands_over_and_exits(self):
        self.call(
            "POST",
            self.session + "/execute/async",
            {
                "script": """
            const done = arguments[0];
            const bridge = window.__OSTRELIN_INTERNALS__;
            const handler = bridge.transformCallback(e => { window.__links = e.payload; });
            bridge.invoke('plugin:event|listen', {event: 'deep-link://new-url', target: {kind: 'Any'}, handler})
              .then(() => done(true));""",
                "args": [],
            },
        )
        # Ten connections that send nothing (hung launches, or a process
        # playing with the socket) hold back no later launch.
        runtime = self.env["XDG_RUNTIME_DIR"]
        silent = []
        self.addCleanup(lambda: [client.close() for client in silent])
        for _ in range(10):
            client = socket.socket(socket.AF_UNIX)
            client.settimeout(10)
            client.connect(os.path.join(runtime, "com.ostrelin.desktop.sock"))
            silent.append(client)
        discovery = os.path.join(runtime, "ostrelin-automation-bridge.json")
        with open(discovery) as f:
            published = f.read()
        second = processes.start(
            [DESKTOP, "ostrelin://invite?token=abc"], 60, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
        self.addCleanup(stop, second)
        _, err = second.communicate(timeout=40)
        self.assertEqual(second.returncode, 0, err)
        self.assertEqual(programs_on(runtime), 1)
        with open(discovery) as f:
            self.assertEqual(f.read(), published)
        links = wait_until(lambda: self.script("return window.__links || null"), 30, "the forwarded link")
        self.assertEqual(links, ["ostrelin://invite?token=abc"])
        self.assertEqual(self.invoke("plugin:deep-link|get_current"), ("ok", ["ostrelin://invite?token=abc"]))
        self.assertEqual(self.invoke("health")[0], "ok")


class ClosingWindowTest(DesktopSessionTest):
    """Closing the window ends the program, so it has a program of its own."""

    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        # Account browsers of this window are sleeping stand-ins.
        cls.env["OSTRELIN_BROWSER_PATH"] = fake_browser(root, SLEEPER)[0]

    def main_window(self):
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Ostrelin$"],
            env=self.env,
            capture_output=True,
            text=True,
            timeout=10,
        ).stdout.split()
        self.assertEqual(len(found), 1, found)
        return int(found[0])

    def leave_dialog_text(self):
        return self.script(
            "const d = document.querySelector('dialog[open][role=alertdialog]');" "return d ? d.innerText : null"
        )

    def test_closing_the_window_asks_the_page_and_leaves_only_when_no_browser_runs(self):
        # The front end hears of exit requests once its modules have loaded,
        # which is after the window's first picture (a spinner).
        wait_until(lambda: self.script("return document.querySelector('form') !== null"), 30, "the sign-in page")
        self.call(
            "POST",
            self.session + "/execute/async",
            {
                "script": """
            const done = arguments[0];
            const bridge = window.__OSTRELIN_INTERNALS__;
            window.__exitRequests = [];
            const handler = bridge.transformCallback(e => window.__exitRequests.push(e.payload));
            bridge.invoke('plugin:event|listen', {event: 'desktop-exit-requested', target: {kind: 'Any'}, handler})
              .then(() => done(true));""",
                "args": [],
            },
        )
        request = account_request(self.home.name)
        self.assertEqual(self.invoke("start_account", {"request": request})[0], "ok")
        window = self.main_window()
        pid = int(
            subprocess.run(
                ["xdotool", "getwindowpid", str(window)], env=self.env, capture_output=True, text=True, timeout=10
            ).stdout
        )

        # While the account browser runs the page shows the refusal and the window stays.
        ask_window_to_close(self.env["DISPLAY"], window)
        shown = wait_until(self.leave_dialog_text, 30, "the refusal")
        self.assertIn("暂时无法离开", shown)
        self.assertIn(LEAVE_REFUSAL, shown)
        self.script(
            "for (const b of document.querySelectorAll('dialog[open] button'))"
            "  if (b.textContent === '知道了') b.click();"
        )
        wait_until(lambda: self.leave_dialog_text() is None, 10, "the dialog to close")
        self.assertEqual(self.script("return window.__exitRequests"), [None])
        self.assertEqual(self.main_window(), window)

        # Once it stopped, the next close ends the program.
        self.assertEqual(
            self.invoke("stop_account", {"accountId": request["accountId"], "lease": request["lease"]})[0], "ok"
        )
        ask_window_to_close(self.env["DISPLAY"], window)

        wait_until(lambda: not processes.runs(pid), 30, "the program to end")


def web_processes(program):
    """Pids of the web processes among the descendants of `program`."""
    found, pending = [], [program]
    while pending:
        pid = pending.pop()
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                children = [int(child) for child in f.read().split()]
        except OSError:
            continue
        for child in children:
            try:
                with open(f"/proc/{child}/comm") as f:
                    if f.read().startswith("WebKitWebProces"):
                        found.append(child)
            except OSError:
                continue
            pending.append(child)
    return found


class CrashedPageTest(DesktopSessionTest):
    """The window's web process killed: the front end is loaded again and the
    window still closes. A program of its own, since closing ends it. The
    driver's session ends with the killed page, so the page is compared by
    pictures of the screen."""

    desktop = DESKTOP

    def picture(self, name):
        path = os.path.join(SHOT_DIR, name)
        subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", "root", path], check=True, timeout=30)
        return path

    def picture_with_content(self, name):
        """A picture of the screen when it shows more than a few hundred colours."""
        path = self.picture(name)
        colours = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True, timeout=30)
        return path if int(colours.stdout) > 1000 else None

    def settled_picture(self, name):
        """A picture with content that a second picture taken after it matches."""
        first = self.picture_with_content(name)
        if first is None:
            return None
        second = self.picture("settling-" + name)
        return first if self.differing_pixels(first, second) == 0 else None

    def differing_pixels(self, first, second):
        compared = subprocess.run(
            ["compare", "-metric", "AE", "-fuzz", "5%", first, second, "null:"],
            capture_output=True,
            text=True,
            timeout=30,
        )
        return float(compared.stderr.split()[0])

    def test_the_front_end_comes_back_after_its_web_process_is_killed_and_the_window_still_closes(self):
        wait_until(lambda: self.script("return document.querySelector('form') !== null"), 30, "the sign-in page")
        window = ClosingWindowTest.main_window(self)
        program = int(
            subprocess.run(
                ["xdotool", "getwindowpid", str(window)], env=self.env, capture_output=True, text=True, timeout=10
            ).stdout
        )
        os.makedirs(SHOT_DIR, exist_ok=True)
        # The sign-in field gives its focus up after a while without input, and
        # with it its caret and focus ring: the page is compared at rest, as it
        # is drawn for good, never in the moments the caret blinks.
        wait_until(
            lambda: self.script("return document.activeElement === null || document.activeElement === document.body"),
            60,
            "the sign-in field at rest",
        )
        # The form can stand in the page a moment before the screen shows it:
        # the picture to compare with is one of the drawn page, not of the
        # loading screen (a background and a spinner, under a hundred colours),
        # and the same twice over, so that the rest has been drawn.
        shown = wait_until(
            lambda: self.settled_picture("desktop-window-before-crash.png"), 30, "the sign-in page drawn"
        )
        killed = wait_until(lambda: web_processes(program), 10, "the web process")
        for pid in killed:
            os.kill(pid, 9)
        wait_until(lambda: set(web_processes(program)) - set(killed), 30, "a new web process")
        # The killed page's last picture can stay on the screen: the window
        # must first show something else (the loading screen, the field with
        # its focus), then the sign-in page as it was, its field at rest again.
        wait_until(
            lambda: self.differing_pixels(shown, self.picture("desktop-window-while-reloading.png")) > 0,
            60,
            "the window drawn anew after the crash",
        )
        wait_until(
            lambda: self.differing_pixels(shown, self.picture("desktop-window-after-crash.png")) < 2000,
            60,
            "the sign-in page drawn again, its field at rest",
        )

        ask_window_to_close(self.env["DISPLAY"], window)
        wait_until(lambda: not processes.runs(program), 60, "the program to end")


# Another local user who listens at the instance socket's usual name in the
# folder given: every request he gets is printed, and taken ("ok").
FOREIGN_INSTANCE = """
import socket, sys
folder = sys.argv[1]
listener = socket.socket(socket.AF_UNIX)
listener.bind(folder + "/com.ostrelin.desktop.sock")
listener.listen(8)
print("listening", flush=True)
while True:
    client, _ = listener.accept()
    client.settimeout(10)
    data = b""
    while chunk := client.recv(65536):
        data += chunk
    client.sendall(b"ok")
    client.close()
    print(data.decode(errors="replace"), flush=True)
"""


def start_foreign_instance(test, folder):
    """Uid 4242's listener at the instance socket in `folder` (FOREIGN_INSTANCE),
    ended with `test`; returns it once it listens."""
    foreign = processes.start(
        ["setpriv", "--reuid=4242", "--regid=4242", "--clear-groups"]
        + ["/usr/bin/python3", "-c", FOREIGN_INSTANCE, folder],
        120,
        stdout=subprocess.PIPE,
        text=True,
    )
    test.addCleanup(foreign.stdout.close)
    test.addCleanup(stop, foreign)
    test.assertEqual(foreign.stdout.readline(), "listening\n")
    return foreign


class RuntimeFolderTest(unittest.TestCase):
    """$XDG_RUNTIME_DIR naming another user's folder (after `su` without `-`),
    a folder that is gone or a relative path: the program starts all the same,
    in a private folder of its own user in the temporary folder, says why, and
    hands nothing to the other user; a later launch finds it there. Without
    any folder for its socket it runs too, and a later launch says why it
    cannot hand over at once."""

    def start_program(self, env, root):
        errors = open(os.path.join(root, "stderr.log"), "w+")
        self.addCleanup(errors.close)
        program = processes.start(
            [os.path.abspath(DESKTOP), "ostrelin://invite?code=first"],
            limit=120,
            env=env,
            cwd=root,
            stdout=subprocess.DEVNULL,
            stderr=errors,
        )
        self.addCleanup(stop, program)
        return program, errors

    def later_launch(self, env):
        """A later launch with `env`, run to its end: (status, standard error)."""
        later = processes.start(
            [os.path.abspath(DESKTOP), "ostrelin://invite?code=later"],
            60,
            env=env,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
        )
        self.addCleanup(stop, later)
        _, errors = later.communicate(timeout=40)
        return later.returncode, errors

    def test_the_program_starts_in_a_private_folder_of_its_own(self):
        xvfb, display = start_xvfb()
        self.addCleanup(stop, xvfb)
        cases = [
            ("another user's folder", None, "belongs to uid 4242"),
            ("a folder that is gone", None, "does not exist"),
            # The folder "run" in the program's working folder is private,
            # but another working folder would have another one.
            ("a relative path", "run", "is not an absolute path"),
        ]
        for name, named, fault in cases:
            with self.subTest(name):
                if fault.startswith("belongs") and os.geteuid() != 0:
                    self.skipTest("needs root to play another user")
                root = tempfile.mkdtemp(prefix="ostrelin-runtime-folder-")
                self.addCleanup(remove_tree, root)
                os.chmod(root, 0o755)  # the other user reaches his folder in it
                runtime = os.path.join(root, "run")
                shared = os.path.join(root, "tmp")
                os.mkdir(shared)
                os.chmod(shared, 0o1777)
                env = user_home(root, runtime=False, DISPLAY=display, TMPDIR=shared)
                foreign = None
                if fault.startswith("belongs"):
                    os.mkdir(runtime)
                    os.chmod(runtime, 0o755)
                    os.chown(runtime, 4242, 4242)
                    foreign = start_foreign_instance(self, runtime)
                if named is not None:
                    os.mkdir(runtime, 0o700)
                    env["XDG_RUNTIME_DIR"] = named
                    runtime = named

                program, errors = self.start_program(env, root)
                private = os.path.join(shared, f"com.ostrelin.desktop-{os.geteuid()}")
                socket_path = os.path.join(private, "com.ostrelin.desktop.sock")
                wait_until(
                    lambda: program.poll() is not None
                    or (
                        os.path.exists(socket_path)
                        and os.path.exists(os.path.join(private, "ostrelin-automation-bridge.json"))
                    ),
                    90,
                    "the program to listen in its private folder",
                )
                errors.seek(0)
                told = errors.read()
                self.assertIsNone(program.poll(), told)
                self.assertIn(f"single instance: socket {socket_path} ($XDG_RUNTIME_DIR {runtime} {fault})", told)

                status, later_errors = self.later_launch(env)
                self.assertEqual(status, 0, later_errors)
                self.assertIsNone(program.poll())
                if foreign is not None:
                    stop(foreign)
                    self.assertEqual(foreign.stdout.read(), "")
                stop(program)

    def test_without_a_folder_for_its_socket_a_later_launch_says_why_at_once(self):
        xvfb, display = start_xvfb()
        self.addCleanup(stop, xvfb)
        root = tempfile.mkdtemp(prefix="ostrelin-runtime-folder-")
        self.addCleanup(remove_tree, root)
        # The discovery file goes into $TMPDIR, the user's own; no runtime
        # folder, and a file at each name where the socket's folder would be.
        own = os.path.join(root, "tmp")
        os.mkdir(own, 0o700)
        env = user_home(root, runtime=False, DISPLAY=display, TMPDIR=own)
        blocked = [
            os.path.join(own, f"com.ostrelin.desktop-{os.geteuid()}"),
            os.path.join(root, "cache", "com.ostrelin.desktop", "run"),
        ]
        os.makedirs(os.path.dirname(blocked[1]), mode=0o700)
        for path in blocked:
            with open(path, "w"):
                pass
        program, errors = self.start_program(env, root)

        def told():
            errors.seek(0)
            return errors.read()

        unreachable = "later launches cannot reach this one"
        wait_until(lambda: program.poll() is not None or unreachable in told(), 90, "the program to run")
        self.assertIsNone(program.poll(), told())
        self.assertIn(f"{blocked[1]} is not a folder; {unreachable}\n", told())

        status, later_errors = self.later_launch(env)
        self.assertEqual(status, 1, later_errors)
        self.assertRegex(
            later_errors,
            r"^Ostrelin is already running: the running instance listens on no socket: no private folder for this "
            + r"user: .* is not a folder; no second instance starts on its data\n$",
        )
        self.assertIsNone(program.poll())
        stop(program)


def foreign_folder(place):
    """A folder of uid 4242's own at `place` (its missing parents his too)."""
    parts = []
    while not os.path.exists(place):
        parts.insert(0, place)
        place = os.path.dirname(place)
    for part in parts:
        os.mkdir(part, 0o700)
        os.chown(part, 4242, 4242)


class SharedDataFolderTest(unittest.TestCase):
    """Launches that find their socket folder in different places, on one data
    folder: a later launch never runs beside the running program; it hands its
    link to the running one, and nothing to another user who may rename
    folders on its way or took the usual name first."""

    def test_a_later_launch_hands_over_and_never_runs_beside_the_running_program(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to play another user")
        xvfb, display = start_xvfb()
        self.addCleanup(stop, xvfb)
        cases = [
            # The later launch has no runtime folder, the usual name in the
            # temporary folder is another user's, and its cache folder lies
            # in a folder that user owns and lets anyone write into.
            ("the cache folder in another user's open folder", True, "cache in the open folder"),
            # The running program listens below its cache folder, for the
            # usual name was taken; then that name is freed.
            ("the name in the temporary folder freed after the start", False, "name freed"),
        ]
        for name, runtime, later_setting in cases:
            with self.subTest(name):
                root = tempfile.mkdtemp(prefix="ostrelin-shared-data-")
                self.addCleanup(remove_tree, root)
                os.chmod(root, 0o755)  # the other user reaches his folders in it
                shared = os.path.join(root, "tmp")
                os.mkdir(shared)
                os.chmod(shared, 0o1777)
                usual = os.path.join(shared, f"com.ostrelin.desktop-{os.geteuid()}")
                foreign_folder(usual)
                listeners = [start_foreign_instance(self, usual)]
                env = user_home(root, runtime=runtime, DISPLAY=display, TMPDIR=shared)
                if runtime:
                    listening = env["XDG_RUNTIME_DIR"]
                else:
                    listening = os.path.join(root, "cache", "com.ostrelin.desktop", "run")
                later_env = dict(env)
                if later_setting == "cache in the open folder":
                    open_folder = os.path.join(root, "open")
                    os.mkdir(open_folder)
                    os.chown(open_folder, 4242, 4242)
                    os.chmod(open_folder, 0o777)
                    later_env.update(XDG_RUNTIME_DIR="", XDG_CACHE_HOME=os.path.join(open_folder, "cache"))

                errors = open(os.path.join(root, "stderr.log"), "w+")
                self.addCleanup(errors.close)
                program = processes.start(
                    [os.path.abspath(DESKTOP)], limit=120, env=env, cwd=root, stdout=subprocess.DEVNULL, stderr=errors
                )
                self.addCleanup(stop, program)
                wait_until(
                    lambda: program.poll() is not None
                    or (
                        os.path.exists(os.path.join(listening, "com.ostrelin.desktop.sock"))
                        and os.path.exists(os.path.join(listening, "ostrelin-automation-bridge.json"))
                    ),
                    90,
                    "the program to listen",
                )
                errors.seek(0)
                self.assertIsNone(program.poll(), errors.read())
                if later_setting == "name freed":
                    stop(listeners[0])
                    remove_tree(usual)

                later = processes.start(
                    [os.path.abspath(DESKTOP), "ostrelin://invite?code=later"],
                    60,
                    env=later_env,
                    cwd=root,
                    stdout=subprocess.DEVNULL,
                    stderr=subprocess.PIPE,
                    text=True,
                )
                self.addCleanup(later.stderr.close)
                self.addCleanup(stop, later)
                # A launch that ran beside the program would not end.
                wait_until(lambda: later.poll() is not None, 40, "the later launch to end")
                self.assertEqual(later.returncode, 0, later.stderr.read())
                self.assertEqual(programs_on(env["XDG_DATA_HOME"], "XDG_DATA_HOME"), 1)
                self.assertIsNone(program.poll())
                for foreign in listeners:
                    stop(foreign)
                    self.assertEqual(foreign.stdout.read(), "")
                stop(program)


def group_members(group):
    """The pids of the processes in process group `group`."""
    members = []
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                if int(f.read().rsplit(b")", 1)[1].split()[2]) == group:  # state, ppid, group
                    members.append(int(name))
        except OSError:
            continue
    return members


def ignores(pid, sent):
    """Whether process `pid` ignores signal `sent`."""
    with open(f"/proc/{pid}/status") as f:
        mask = next(int(line.split()[1], 16) for line in f if line.startswith("SigIgn:"))
    return bool(mask & (1 << (sent - 1)))


class TerminalInterruptTest(unittest.TestCase):
    """Ctrl+C in the terminal the program was started from: the whole process
    group gets SIGINT, the window's web process included. The program ends in
    order (status 0); its page does not die first, nor is it called crashed."""

    def test_ctrl_c_ends_the_program_in_order_and_leaves_its_page_alone(self):
        root = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
        self.addCleanup(root.cleanup)
        env = user_home(root.name)
        xvfb, env["DISPLAY"] = start_xvfb()
        self.addCleanup(stop, xvfb)
        errors = open(os.path.join(root.name, "stderr"), "w+")
        self.addCleanup(errors.close)
        # A session and process group of its own, as a terminal's foreground job.
        program = processes.start(
            [DESKTOP], limit=120, env=env, cwd=root.name, stdout=subprocess.DEVNULL, stderr=errors
        )
        self.addCleanup(stop, program)
        pages = wait_until(lambda: web_processes(program.pid), 60, "the web process")
        wait_until(lambda: all(ignores(page, signal.SIGINT) for page in pages), 30, "the page module to be loaded")

        # What the terminal does, but for the time limit's `timeout`, which
        # would hand the program the signal a second time.
        for member in group_members(program.pid):
            if member != program.pid:
                os.kill(member, signal.SIGINT)
        status = program.wait(timeout=60)
        errors.seek(0)
        said = errors.read()
        self.assertEqual(status, 0, said)
        self.assertNotIn("crashed", said)
        self.assertIn("SIGINT", said)


class FailedCoreTest(unittest.TestCase):
    """A shell core that cannot start (here the automation bridge) stops the
    program with its error before any window is shown, and says nothing of
    later launches, which it will not serve anyway."""

    def test_a_core_that_cannot_start_ends_the_program_with_its_error(self):
        root = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
        self.addCleanup(root.cleanup)
        # No folder of the user's own for the discovery file (nor for the
        # socket): no runtime folder, and a file at each name of the others.
        shared = os.path.join(root.name, "tmp")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        env = user_home(root.name, runtime=False, TMPDIR=shared)
        cache = os.path.join(root.name, "cache", "com.ostrelin.desktop")
        os.makedirs(cache, mode=0o700)
        for path in [os.path.join(shared, f"com.ostrelin.desktop-{os.geteuid()}"), os.path.join(cache, "run")]:
            with open(path, "w"):
                pass
        xvfb, env["DISPLAY"] = start_xvfb()
        self.addCleanup(stop, xvfb)
        program = processes.start(
            [DESKTOP], limit=120, env=env, cwd=root.name, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True
        )
        self.addCleanup(stop, program)
        _, errors = program.communicate(timeout=110)
        self.assertEqual(program.returncode, 1, errors)
        self.assertIn("failed to build Ostrelin desktop app: cannot start the automation bridge", errors)
        self.assertNotIn("later launches", errors)


if __name__ == "__main__":
    unittest.main(verbosity=2)
