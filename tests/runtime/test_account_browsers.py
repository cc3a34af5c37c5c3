#!/usr/bin/env python3
"""Account browsers through the harness: a real headless Chromium started,
listed, renewed and stopped under its lease; refusals with their exact texts;
a browser that ignores SIGTERM; a lease that lapses."""
import os
import random
import signal
import subprocess
import sys
import tempfile
import unittest

from runtime_fixtures import (
    CHROMIUM,
    INT_IGNORING,
    LEAVE_REFUSAL,
    SLEEPER,
    TERM_IGNORING,
    WRITING_HELPER,
    Harness,
    account_request,
    fake_browser,
    lease,
    processes_using,
    profile_lock_holder,
    runs,
    wait_until,
    all_gone,
    writing_helper_pid,
)

import processes  # noqa: E402 (its folder is on the path once runtime_fixtures is imported)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from loopback_page import serve_page  # noqa: E402

COOKIE_PAGE = "<!doctype html><title>cookie</title>"
HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"


class AccountBrowserTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ostrelin-accounts-")
        self.base = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def harness(self, browser, **env):
        settings = {"OSTRELIN_BROWSER_PATH": browser}
        settings.update({k: str(v) for k, v in env.items()})
        return Harness(HARNESS, env=settings)

    def test_real_browser_runs_blocks_leaving_and_stops_with_its_lease(self):
        request = account_request(self.base)
        profile = request["userDataPath"]
        with self.harness(CHROMIUM) as h:
            status, snapshot = h.call("start_account", {"request": request})
            self.assertEqual(status, "ok", snapshot)
            expected = {
                "accountId": "acct-1",
                "status": "running",
                "leaseId": "lease-1",
                "sessionId": "s1",
                "fencingToken": 7,
            }
            self.assertEqual(list(snapshot.items()), list(expected.items()))
            self.assertTrue(wait_until(lambda: processes_using("--user-data-dir=" + profile)), "the browser")
            with open(os.path.join(os.path.dirname(profile), ".user-data-sync-state")) as f:
                self.assertEqual(f.read(), "dirty")

            self.assertEqual(h.call("get_local_runtime_state"), ("ok", [expected]))
            self.assertEqual(h.call("check_desktop_can_leave"), ("err", LEAVE_REFUSAL))
            self.assertEqual(h.call("finish_desktop_exit"), ("err", LEAVE_REFUSAL))
            self.assertEqual(h.call("renew_account_lease", {"accountId": "acct-1", "lease": lease()}), ("ok", None))
            self.assertEqual(
                h.call("start_account", {"request": request}),
                ("err", {"code": "ACCOUNT_ALREADY_RUNNING", "message": "account is already running locally"}),
            )

            mismatch = {
                "code": "BROWSER_STOP_FAILED",
                "message": "failed to stop browser: runtime lease does not match active session",
            }
            self.assertEqual(
                h.call("stop_account", {"accountId": "acct-1", "lease": lease(token=8)}), ("err", mismatch)
            )
            stopped = dict(expected, status="stopped")
            self.assertEqual(h.call("stop_account", {"accountId": "acct-1", "lease": lease()}), ("ok", stopped))
            self.assertTrue(all_gone("--user-data-dir=" + profile))
            # Stopping again answers the same; the entry stays listed.
            self.assertEqual(h.call("stop_account", {"accountId": "acct-1"}), ("ok", stopped))
            self.assertEqual(h.call("get_local_runtime_state"), ("ok", [stopped]))
            self.assertEqual(
                h.call("renew_account_lease", {"accountId": "acct-1", "lease": lease()}),
                (
                    "err",
                    {
                        "code": "BROWSER_LAUNCH_FAILED",
                        "message": "failed to launch browser: runtime lease does not match active " "session",
                    },
                ),
            )
            self.assertEqual(h.call("check_desktop_can_leave"), ("ok", None))

    def test_refused_starts_and_unknown_accounts(self):
        exits, _ = fake_browser(self.base, "exit 1", "exits")
        with self.harness(exits) as h:
            cases = [
                (
                    "start_account",
                    {"request": account_request(self.base, token=0)},
                    {
                        "code": "BROWSER_LAUNCH_FAILED",
                        "message": "failed to launch browser: valid account lease is required",
                    },
                ),
                (
                    "start_account",
                    {"request": account_request(self.base)},
                    {
                        "code": "BROWSER_LAUNCH_FAILED",
                        "message": "failed to launch browser: browser exited immediately with exit status: 1",
                    },
                ),
                (
                    "stop_account",
                    {"accountId": "acct-1"},
                    {"code": "ACCOUNT_NOT_RUNNING", "message": "account is not running locally"},
                ),
                (
                    "renew_account_lease",
                    {"accountId": "acct-1", "lease": lease()},
                    {"code": "ACCOUNT_NOT_RUNNING", "message": "account is not running locally"},
                ),
            ]
            for command, args, error in cases:
                with self.subTest(command=command, args=args):
                    self.assertEqual(h.call(command, args), ("err", error))
            self.assertEqual(h.call("get_local_runtime_state"), ("ok", []))

    def test_failed_cookie_import_only_logs_its_line(self):
        sleeper, _ = fake_browser(self.base, SLEEPER)
        request = account_request(self.base)
        os.makedirs(request["userDataPath"])
        with open(os.path.join(request["userDataPath"], "ostrelin-cookies.json"), "w") as f:
            f.write('{"cookies":{},"version":1}')
        with self.harness(sleeper) as h:
            self.assertEqual(h.call("start_account", {"request": request})[0], "ok")
            line = "cookie import failed for acct-1: failed to sync cookies: cookie snapshot is invalid"
            self.assertTrue(wait_until(lambda: line in h.stderr_lines), h.stderr_lines)
            self.assertEqual(h.call("stop_account", {"accountId": "acct-1"})[1]["status"], "stopped")

    def test_a_browser_other_than_the_shipped_build_is_named_on_standard_error(self):
        # Only the shipped build applies the fingerprint file; any other
        # browser gets one line per launch saying so.
        resources = os.path.join(self.base, "resources")
        shipped = os.path.join(resources, "browser-runtime", "chromium")
        os.makedirs(shipped)
        fake_browser(shipped, SLEEPER, "chrome")
        other, _ = fake_browser(self.base, SLEEPER)
        line = (
            f"browser {other} is not the pinned Chromium build: it ignores --fingerprint-profile=, so no account "
            "fingerprint is in effect (the page sees the browser's own user agent, languages and time zone)"
        )
        for env, expected in (({"OSTRELIN_BROWSER_PATH": other}, [line]), ({}, [])):
            with self.subTest(env=env), Harness(HARNESS, env=env, cwd=resources) as h:
                self.assertEqual(h.call("start_account", {"request": account_request(self.base)})[0], "ok")
                self.assertEqual(h.call("stop_account", {"accountId": "acct-1"})[1]["status"], "stopped")
                named = lambda: [text for text in h.stderr_lines if "pinned" in text]
                if expected:
                    wait_until(lambda: named() == expected, 10, "the line")
                self.assertEqual(named(), expected)

    def test_browser_ignoring_sigterm_is_killed_after_the_grace_period(self):
        stubborn, marker = fake_browser(self.base, TERM_IGNORING)
        with self.harness(stubborn, OSTRELIN_TEST_STOP_GRACE_MS=1500) as h:
            self.assertEqual(h.call("start_account", {"request": account_request(self.base)})[0], "ok")
            self.assertTrue(wait_until(lambda: processes_using(marker)), "the browser")
            status, snapshot = h.call("stop_account", {"accountId": "acct-1"})
            # It ignores SIGINT and SIGTERM: only the kill ends it.
            self.assertEqual((status, snapshot["status"]), ("ok", "stopped"))
            self.assertTrue(all_gone(marker))

    def test_browser_that_does_not_quit_in_order_gets_sigterm(self):
        # The orderly quit is asked for first; a browser that does not follow
        # it still gets SIGTERM, with time to end, before any kill.
        stubborn, marker = fake_browser(self.base, INT_IGNORING)
        with self.harness(stubborn, OSTRELIN_TEST_ORDERLY_STOP_MS=300, OSTRELIN_TEST_STOP_GRACE_MS=30000) as h:
            self.assertEqual(h.call("start_account", {"request": account_request(self.base)})[0], "ok")
            self.assertTrue(wait_until(lambda: processes_using(marker)))
            status, snapshot = h.call("stop_account", {"accountId": "acct-1"})
            self.assertEqual((status, snapshot["status"]), ("ok", "stopped"))
            with open(os.path.join(self.base, "stopped-by")) as f:
                self.assertEqual(f.read(), "TERM\n")
            self.assertTrue(all_gone(marker))

    def test_a_stop_ends_the_browser_s_helpers_before_it_answers(self):
        # The browser quits on SIGINT; a helper of its group goes on writing
        # into the profile, which the commit after the stop reads.
        browser, marker = fake_browser(self.base, WRITING_HELPER)
        request = account_request(self.base)
        with self.harness(browser) as h:
            self.assertEqual(h.call("start_account", {"request": request})[0], "ok")
            helper = writing_helper_pid(self.base)
            self.addCleanup(lambda: runs(helper) and os.killpg(os.getpgid(helper), signal.SIGKILL))
            # On a busy machine the helper may not have written yet when its pid is known.
            first = os.path.join(request["userDataPath"], "helper-0")
            wait_until(lambda: os.path.exists(first), 10, "the helper's first file")
            status, snapshot = h.call("stop_account", {"accountId": "acct-1", "lease": lease()})
            self.assertEqual((status, snapshot["status"]), ("ok", "stopped"))
            self.assertFalse(runs(helper))
            self.assertEqual(processes_using(marker), [])
            written = sorted(os.listdir(request["userDataPath"]))
            self.assertIn("helper-0", written)
            # The profile stays as the stop left it.
            self.assertEqual(h.call("get_local_runtime_state")[1][0]["status"], "stopped")
            self.assertEqual(sorted(os.listdir(request["userDataPath"])), written)

    def test_a_browser_left_by_a_killed_program_is_ended_in_order_at_the_next_start(self):
        # The program dies with its account browser running; the browser leads
        # a group of its own, lives on and keeps its profile locked. The next
        # program's start of the account ends it in order and goes on.
        request = account_request(self.base)
        # A loopback page that sets a cookie: the browser then keeps a cookie
        # database without reaching beyond this machine.
        port = serve_page(self.addCleanup, COOKIE_PAGE, [("set-cookie", "visit=1; Max-Age=86400")])
        request["startupUrl"] = f"http://127.0.0.1:{port}/"
        profile = request["userDataPath"]
        os.makedirs(profile)
        # A cookie snapshot older than anything the browser writes (and one
        # that cannot be imported, so no import ever writes the cookie state).
        with open(os.path.join(profile, "ostrelin-cookies.json"), "w") as f:
            f.write('{"cookies":{},"version":1}')
        cookie_state = os.path.join(os.path.dirname(profile), ".user-data-cookie-state")
        with self.harness(CHROMIUM) as killed:
            self.assertEqual(killed.call("start_account", {"request": request})[0], "ok")
            left = wait_until(lambda: profile_lock_holder(profile), 30, "the profile's lock")
            # Killed only once the browser keeps a cookie database: one that
            # never made one leaves nothing newer than the snapshot.
            stores = [os.path.join(profile, "Default", *path) for path in (("Cookies",), ("Network", "Cookies"))]
            wait_until(lambda: any(map(os.path.exists, stores)), 60, "the browser's cookie database")
            killed.proc.kill()
            killed.proc.wait(30)
            self.assertTrue(runs(left))
            self.assertFalse(os.path.exists(cookie_state))

            with self.harness(CHROMIUM) as h:
                status, snapshot = h.call("start_account", {"request": request})
                self.assertEqual(status, "ok", (snapshot, h.stderr_lines))
                self.assertFalse(runs(left))
                line = f"browser {left} left running on the profile of account acct-1 by an earlier run: ended in order"
                self.assertTrue(wait_until(lambda: line in h.stderr_lines, 10), h.stderr_lines)
                # The cookie databases it wrote as it quit count as current:
                # the older snapshot is not put back over them.
                with open(cookie_state) as f:
                    self.assertTrue(f.read().startswith("sha256:"))
                new = wait_until(lambda: profile_lock_holder(profile), 30, "the new browser's lock")
                self.assertNotEqual(new, left)
                self.assertEqual(h.call("stop_account", {"accountId": "acct-1"})[1]["status"], "stopped")
                self.assertTrue(all_gone("--user-data-dir=" + profile))

    def test_lapsed_lease_kills_the_browser_and_renewal_keeps_it(self):
        sleeper, marker = fake_browser(self.base, SLEEPER)
        with self.harness(sleeper, OSTRELIN_TEST_LEASE_MS=1500, OSTRELIN_TEST_TICK_MS=100) as h:
            for account in ("lapsing", "renewed"):
                request = account_request(self.base, account, session="s-" + account)
                self.assertEqual(h.call("start_account", {"request": request})[0], "ok")

            def statuses():
                return {s["accountId"]: s["status"] for s in h.call("get_local_runtime_state")[1]}

            def renewed_until_the_other_lapses():
                renewal = {"accountId": "renewed", "lease": lease("s-renewed")}
                self.assertEqual(h.call("renew_account_lease", renewal), ("ok", None))
                return statuses()["lapsing"] != "running"

            wait_until(renewed_until_the_other_lapses, 15, step=0.2)
            self.assertEqual(statuses(), {"lapsing": "exited", "renewed": "running"})
            self.assertEqual(len(processes_using(marker)), 1)
            self.assertEqual(h.call("stop_account", {"accountId": "renewed"})[1]["status"], "stopped")

    def test_a_browser_started_by_hand_in_a_pipeline_is_ended_alone(self):
        # Chromium started by hand on the account's profile, first in a shell
        # pipeline, leads the pipeline's process group beside a process it did
        # not start. The account's start ends the browser and leaves the other.
        request = account_request(self.base)
        profile = request["userDataPath"]
        os.makedirs(profile)
        sleep_marker = "700.%06d" % random.randrange(10**6)
        pipeline = processes.start(
            ["bash", "-c", 'set -m; "$0" --headless=new --user-data-dir="$1" about:blank | sleep "$2"']
            + [CHROMIUM, profile, sleep_marker],
            120,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        self.addCleanup(processes.stop, pipeline, 0)
        left = wait_until(lambda: profile_lock_holder(profile), 30, "the hand-started browser's lock")
        (sleeper,) = processes_using("sleep " + sleep_marker)
        self.assertEqual(os.getpgid(sleeper), left)
        with self.harness(CHROMIUM) as h:
            status, snapshot = h.call("start_account", {"request": request})
            self.assertEqual(status, "ok", (snapshot, h.stderr_lines))
            self.assertFalse(runs(left))
            self.assertTrue(runs(sleeper))
            line = f"browser {left} started outside this program was running on the profile of account acct-1: "
            self.assertTrue(wait_until(lambda: any(x.startswith(line) for x in h.stderr_lines), 10), h.stderr_lines)
            self.assertFalse(any("by an earlier run" in x for x in h.stderr_lines), h.stderr_lines)
            self.assertEqual(h.call("stop_account", {"accountId": "acct-1"})[1]["status"], "stopped")
        self.assertTrue(runs(sleeper))


if __name__ == "__main__":
    unittest.main()
