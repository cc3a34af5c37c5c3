#!/usr/bin/env python3
"""Ephemeral sessions through the harness: the limit of sixteen, stops, the
exit that stops every session, and a real headless Chromium that expires when
idle."""
import json
import os
import signal
import sys
import tempfile
import time
import unittest

from runtime_fixtures import (
    CHROMIUM,
    SLEEPER,
    WRITING_HELPER,
    Harness,
    account_request,
    ephemeral_request,
    fake_browser,
    processes_using,
    runs,
    wait_until,
    all_gone,
    writing_helper_pid,
)

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
LIMIT = {"code": "BROWSER_LAUNCH_FAILED", "message": "failed to launch browser: 已达到本机临时浏览器最大并发上限（16），请先停止不再使用的会话"}
NOT_RUNNING = {"code": "ACCOUNT_NOT_RUNNING", "message": "account is not running locally"}


class EphemeralSessionTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ostrelin-ephemeral-")
        self.base = self.tmp.name
        self.sessions = os.path.join(self.base, "ephemeral-sessions")

    def tearDown(self):
        self.tmp.cleanup()

    def start(self, h, session, idle=None, **kw):
        args = {"request": ephemeral_request(self.base, session, **kw)}
        if idle is not None:
            args["idleTimeoutSecs"] = idle
        return h.call("start_ephemeral_session", args)

    def test_sixteen_sessions_at_most_and_the_exit_stops_them_all(self):
        sleeper, marker = fake_browser(self.base, SLEEPER)
        # Seventeen launches of a browser that keeps running: each one's first look comes soon.
        with Harness(HARNESS, env={"OSTRELIN_BROWSER_PATH": sleeper, "OSTRELIN_TEST_EARLY_EXIT_MS": "20"}) as h:
            # The idle timeout is clamped into [30, 3600]; absent means 300.
            for session, idle, expected in [("s0", None, 300), ("s1", 0, 30), ("s2", 31, 31), ("s3", 86400, 3600)]:
                status, snapshot = self.start(h, session, idle)
                self.assertEqual(status, "ok", snapshot)
                self.assertEqual(
                    list(snapshot)[:6],
                    ["sessionId", "status", "headless", "environmentOs", "fingerprintId", "idleTimeoutSecs"],
                )
                self.assertEqual(
                    (snapshot["sessionId"], snapshot["status"], snapshot["fingerprintId"], snapshot["idleTimeoutSecs"]),
                    (session, "running", "fp_acct-" + session, expected),
                )
            for n in range(4, 16):
                self.assertEqual(self.start(h, f"s{n}")[0], "ok")
            self.assertEqual(self.start(h, "s16"), ("err", LIMIT))
            self.assertEqual(
                self.start(h, "s3"),
                ("err", {"code": "ACCOUNT_ALREADY_RUNNING", "message": "account is already running locally"}),
            )
            self.assertEqual(len(h.call("list_ephemeral_sessions")[1]), 16)
            # Each script becomes its sleep a moment after its launch.
            self.assertTrue(wait_until(lambda: len(processes_using(marker)) == 16, 10), processes_using(marker))

            self.assertEqual(h.call("stop_ephemeral_session", {"sessionId": "s0"}), ("ok", None))
            self.assertFalse(os.path.exists(os.path.join(self.sessions, "s0")))
            self.assertEqual(h.call("stop_ephemeral_session", {"sessionId": "s0"}), ("err", NOT_RUNNING))
            self.assertEqual(self.start(h, "s16")[0], "ok")
            persistent = dict(account_request(self.base), fingerprintSeed="seed")
            self.assertEqual(
                h.call("start_ephemeral_session", {"request": persistent}),
                (
                    "err",
                    {
                        "code": "BROWSER_LAUNCH_FAILED",
                        "message": "failed to launch browser: ephemeral session requires an isolated "
                        "session id and fresh fingerprint seed",
                    },
                ),
            )

            self.assertEqual(h.call("check_desktop_can_leave"), ("ok", None))
            self.assertEqual(h.call("finish_desktop_exit"), ("exit", 0))
            self.assertTrue(all_gone(marker))
            self.assertEqual(os.listdir(self.sessions), [])
            self.assertEqual(h.close(), 0)

    def test_a_stop_ends_the_browser_s_helpers_before_removing_its_folder(self):
        browser, marker = fake_browser(self.base, WRITING_HELPER)
        with Harness(HARNESS, env={"OSTRELIN_BROWSER_PATH": browser}) as h:
            self.assertEqual(self.start(h, "s0")[0], "ok")
            helper = writing_helper_pid(self.base)
            self.addCleanup(lambda: runs(helper) and os.killpg(os.getpgid(helper), signal.SIGKILL))
            self.assertEqual(h.call("stop_ephemeral_session", {"sessionId": "s0"}), ("ok", None))
            self.assertFalse(runs(helper))
            self.assertFalse(os.path.exists(os.path.join(self.sessions, "s0")))
            self.assertTrue(all_gone(marker))

    def test_executed_nodes_keep_a_session_alive(self):
        sleeper, marker = fake_browser(self.base, SLEEPER)
        env = {"OSTRELIN_BROWSER_PATH": sleeper, "OSTRELIN_TEST_IDLE_MIN_SECS": "1", "OSTRELIN_TEST_TICK_MS": "100"}
        with Harness(HARNESS, env=env) as h:
            self.assertEqual(self.start(h, "used", 2)[0], "ok")
            execute = {
                "sessionId": "used",
                "commandId": "c",
                "node": {"type": "browser.navigate"},
                "deadlineAt": "2026-01-01T00:00:30Z",
            }
            # No extension pairs with a fake browser, but the session counts as used.
            unpaired = ("err", {"code": "AUTOMATION_COMMAND_FAILED", "message": "automation extension is not paired"})
            started = time.monotonic()
            while time.monotonic() - started < 5:
                self.assertEqual(h.call("execute_automation_node", execute), unpaired)
            self.assertEqual([s["sessionId"] for s in h.call("list_ephemeral_sessions")[1]], ["used"])
            self.assertTrue(wait_until(lambda: h.call("list_ephemeral_sessions")[1] == [], timeout=20, step=0.2))
            self.assertTrue(all_gone(marker))
            self.assertEqual(
                h.call("execute_automation_node", execute),
                ("err", {"code": "AUTOMATION_SESSION_NOT_RUNNING", "message": "browser session is not running"}),
            )

    def test_real_sessions_expire_when_idle_and_the_exit_leaves_no_browser(self):
        env = {"OSTRELIN_BROWSER_PATH": CHROMIUM, "OSTRELIN_TEST_IDLE_MIN_SECS": "1", "OSTRELIN_TEST_TICK_MS": "100"}
        with Harness(HARNESS, env=env) as h:
            self.assertEqual(self.start(h, "kept", 600)[0], "ok")
            status, snapshot = self.start(h, "idle", 8)
            self.assertEqual(status, "ok", snapshot)
            self.assertEqual((snapshot["headless"], snapshot["idleTimeoutSecs"]), (True, 8))
            idle_folder = os.path.join(self.sessions, "idle")
            # Waited for, not read once: the browser just started passes
            # through its wrapper scripts' execs, and while one runs its
            # command line reads empty for a moment.
            wait_until(lambda: processes_using(idle_folder), what="the idle session's browser in its folder")

            def expired():
                listed = [s["sessionId"] for s in h.call("list_ephemeral_sessions")[1]]
                return listed == ["kept"]

            self.assertTrue(wait_until(expired, timeout=40, step=0.2))
            self.assertFalse(os.path.exists(idle_folder))
            self.assertTrue(all_gone(idle_folder))

            self.assertTrue(processes_using(self.sessions))
            self.assertEqual(h.call("finish_desktop_exit"), ("exit", 0))
            self.assertTrue(all_gone(self.sessions))

    def test_a_killed_program_s_session_browser_is_ended_and_its_folder_reaped_at_the_next_start(self):
        # The program dies with a session's browser running; the browser and
        # its helpers live on in the session folder. The next program ends
        # them and removes the folder as it starts, and says so.
        home = os.path.join(self.base, "home")
        data = os.path.join(home, "data", "com.ostrelin.desktop")
        request = ephemeral_request(data, "left")
        folder = os.path.join(data, "ephemeral-sessions", "left")
        env = {"OSTRELIN_BROWSER_PATH": CHROMIUM}
        with Harness(HARNESS, env=env, home=home) as killed:
            status, snapshot = killed.call("start_ephemeral_session", {"request": request})
            self.assertEqual(status, "ok", snapshot)
            with open(os.path.join(folder, ".ostrelin-ephemeral.json")) as f:
                browser = json.load(f)["browser"]
            killed.proc.kill()
            killed.proc.wait(30)
            self.assertTrue(runs(browser))

            with Harness(HARNESS, env=env, home=home) as h:
                self.assertEqual(h.call("list_ephemeral_sessions"), ("ok", []))
                line = f"browser {browser} left running on disposable session left by an earlier run: "
                self.assertTrue(wait_until(lambda: any(x.startswith(line) for x in h.stderr_lines), 10), h.stderr_lines)
                self.assertFalse(runs(browser))
                self.assertTrue(all_gone(folder))
                self.assertFalse(os.path.exists(folder))


if __name__ == "__main__":
    unittest.main()
