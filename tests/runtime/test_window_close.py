#!/usr/bin/env python3
"""Run under Xvfb (no window manager): a visible account browser whose window
is closed is reported "exited" by the next listing, which kills it."""
import ctypes
import os
import re
import subprocess
import sys
import tempfile
import unittest

from runtime_fixtures import CHROMIUM, Harness, account_request, all_gone, processes_using, wait_until

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"


def browser_pid(profile):
    for pid in processes_using("--user-data-dir=" + profile):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"--type=" not in f.read():
                    return pid
        except OSError:  # ended since it was listed
            continue
    return None


def x11_answer(argv):
    """The standard output of an X11 query, or None when it did not answer
    within 10 s (a loaded machine): the caller's wait then asks again."""
    try:
        return subprocess.run(argv, capture_output=True, text=True, timeout=10).stdout
    except subprocess.TimeoutExpired:
        return None


def large_window_of(pid):
    """A mapped (viewable) top-level window of at least 300 x 180 whose _NET_WM_PID is `pid`."""
    tree = x11_answer(["xwininfo", "-root", "-children"])
    if tree is None:
        return None
    for window, width, height in re.findall(r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+", tree, re.M):
        if int(width) < 300 or int(height) < 180:
            continue
        prop = x11_answer(["xprop", "-id", window, "_NET_WM_PID"])
        info = x11_answer(["xwininfo", "-id", window])
        if prop is None or info is None:
            return None
        if prop.strip().endswith("= %d" % pid) and "IsViewable" in info:
            return int(window, 16)
    return None


def destroy_window(window):
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    x11.XDestroyWindow(display, window)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs a display (run under tests/xvfb/with-xvfb)")
class WindowCloseTest(unittest.TestCase):
    def test_closing_the_window_ends_the_account_run(self):
        with tempfile.TemporaryDirectory(prefix="ostrelin-window-") as base:
            env = {
                "OSTRELIN_BROWSER_PATH": CHROMIUM,
                "DISPLAY": os.environ["DISPLAY"],
                "XAUTHORITY": os.environ.get("XAUTHORITY", ""),
            }
            with Harness(HARNESS, env=env) as h:
                # A loaded machine sometimes leaves a headful Chromium under Xvfb
                # without a mapped window; a fresh browser is tried before the
                # check is blamed, and what each attempt saw is reported.
                window, profile, attempts = None, None, []
                for attempt in range(3):
                    account = "acct-%d" % attempt
                    request = account_request(os.path.join(base, str(attempt)), account, headless=False)
                    profile = request["userDataPath"]
                    status, snapshot = h.call("start_account", {"request": request})
                    self.assertEqual(status, "ok", snapshot)
                    pid = wait_until(lambda: browser_pid(profile))
                    window = wait_until(lambda: large_window_of(pid), timeout=30, step=0.2)
                    if window:
                        break
                    attempts.append("attempt %d: browser pid %s, no mapped window" % (attempt, pid))
                    self.assertEqual(h.call("stop_account", {"accountId": account, "lease": request["lease"]})[0], "ok")
                    self.assertTrue(all_gone("--user-data-dir=" + profile))
                self.assertTrue(window, "no window of the browser: " + "; ".join(attempts))
                # This listing remembers the window; the browser stays.
                self.assertEqual(h.call("get_local_runtime_state")[1][0]["status"], "running")
                self.assertEqual(h.call("get_local_runtime_state")[1][0]["status"], "running")
                destroy_window(window)
                self.assertEqual(h.call("get_local_runtime_state")[1][0]["status"], "exited")
                self.assertTrue(all_gone("--user-data-dir=" + profile))


if __name__ == "__main__":
    unittest.main()
