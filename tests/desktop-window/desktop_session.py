"""The fixture of the desktop window tests: the real ostrelin-desktop program on
an Xvfb of its own, driven through WebKitWebDriver.

Each test module passes the program's path as its first argument and sets
`DesktopSessionTest.desktop` from it. The Xvfb picks its own display number,
so parallel suites never race for one; the program runs in a fresh HOME that
is also its working folder.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xvfb"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "processes"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import processes  # noqa: E402
from waiting import settles_to, wait_until  # noqa: E402,F401
from xvfb_server import end_with_parent, start_window_manager, start_xvfb, stop  # noqa: E402

APP_ORIGIN = "ostrelin-app://localhost"


def user_home(root, runtime=True, **extra):
    """The environment of a user whose home and XDG folders are under `root`
    and hold nothing of the program yet (`extra` set besides); the runtime
    folder is made private, as a session makes it, unless `runtime` is false."""
    env = dict(
        os.environ,
        HOME=root,
        XDG_RUNTIME_DIR=os.path.join(root, "run"),
        XDG_DATA_HOME=os.path.join(root, "data"),
        XDG_CACHE_HOME=os.path.join(root, "cache"),
        XDG_CONFIG_HOME=os.path.join(root, "config"),
        **extra,
    )
    if runtime:
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    return env


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def build_setting(build, name):
    """One value of service.env, which the build writes for scripts/run and
    these tests: OSTRELIN_SERVICE_HOST, DEMO_SERVICE_PORT, DEMO_CERT_DIR."""
    with open(os.path.join(build, "service.env"), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key == name:
                return value
    return ""


def remove_tree(path):
    """Removes `path`, waiting for the program's last helper processes, which
    may still write caches there for a moment after the program ended."""

    def removed():
        shutil.rmtree(path, ignore_errors=True)
        return not os.path.exists(path)

    wait_until(removed, 30, f"{path} to be removed")


class DesktopSessionTest(unittest.TestCase):
    """One program, one WebKitWebDriver session and one Xvfb for the class."""

    desktop = "build/bin/ostrelin-desktop"
    launch_arguments = ()
    # A test of window states the window manager grants (full screen) asks for one.
    window_manager = False

    @classmethod
    def setUpClass(cls):
        # Each resource is released by a class clean-up, so a failed start
        # leaves nothing running either.
        cls.home = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
        cls.addClassCleanup(cls.home.cleanup)
        root = cls.home.name
        cls.addClassCleanup(remove_tree, root)
        cls.env = user_home(root)
        cls.prepare_home(root)
        cls.xvfb, cls.env["DISPLAY"] = start_xvfb()
        cls.addClassCleanup(stop, cls.xvfb)
        if cls.window_manager:
            cls.addClassCleanup(stop, start_window_manager(cls.env, cls.xvfb))

        port = free_port()
        cls.log_path = os.path.join(root, "driver.log")
        cls.log = open(cls.log_path, "w")
        cls.addClassCleanup(cls.log.close)
        # The driver starts the program, which starts its web processes: all
        # of them stay in the driver's session and end with it. A test ended
        # without its clean-ups (a time limit's kill) ends the driver too.
        cls.driver = processes.start(
            ["WebKitWebDriver", f"--port={port}"],
            env=cls.env,
            cwd=root,
            stdout=cls.log,
            stderr=subprocess.STDOUT,
            preexec_fn=end_with_parent,
        )
        cls.addClassCleanup(stop, cls.driver)
        cls.base = f"http://127.0.0.1:{port}"

        def listening():
            try:
                socket.create_connection(("127.0.0.1", port), 0.2).close()
                return True
            except OSError:
                return False

        wait_until(listening, 60, "WebKitWebDriver to listen")
        cls.open_session(*cls.launch_arguments)
        cls.addClassCleanup(cls.end_session)

    @classmethod
    def open_session(cls, *arguments):
        """Starts the program (with `arguments` after the driver's own) in a new driver session."""
        answer = cls.call(
            "POST",
            "/session",
            {
                "capabilities": {
                    "alwaysMatch": {
                        "webkitgtk:browserOptions": {
                            "binary": os.path.abspath(cls.desktop),
                            "args": ["--automation", *arguments],
                        }
                    }
                }
            },
            timeout=120,
        )
        cls.session = f"/session/{answer['sessionId']}"

    @classmethod
    def prepare_home(cls, root):
        """Called before the program starts, for a test to add to `cls.env` or to the fresh HOME `root`."""

    @classmethod
    def end_session(cls):
        try:
            cls.call("DELETE", cls.session, timeout=10)
        except Exception:
            pass  # the driver is stopped next in any case

    @classmethod
    def call(cls, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(
            cls.base + path, data=data, method=method, headers={"Content-Type": "application/json"}
        )
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as error:
            raise AssertionError(f"{method} {path}: {json.load(error)['value']}") from None

    def script(self, source, *args):
        return self.call("POST", self.session + "/execute/sync", {"script": source, "args": list(args)})

    def invoke(self, command, args=None):
        """Invokes through the page's bridge; returns ("ok", value) or ("err", value)."""
        return tuple(
            self.call(
                "POST",
                self.session + "/execute/async",
                {
                    "script": "const done = arguments[2];"
                    "window.__OSTRELIN_INTERNALS__.invoke(arguments[0], arguments[1])"
                    ".then(v => done(['ok', v]), e => done(['err', e]));",
                    "args": [command, args or {}],
                },
            )
        )

    @classmethod
    def driver_log(cls):
        """What WebKitWebDriver and the program wrote to their standard streams."""
        with open(cls.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()
