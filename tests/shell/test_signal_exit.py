"""SIGINT, SIGTERM and SIGHUP to the program while an account browser runs:
the browser is stopped, its profile committed to the service stand-in and its
lease given back before the program exits 0; a second signal ends the
browsers' process groups and the program at once."""
import os
import signal
import sys
import tempfile
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "runtime"))
sys.path.insert(0, os.path.join(HERE, "..", "standin-service"))
from profile_sync import SyncService  # noqa: E402
from runtime_fixtures import (  # noqa: E402
    CHROMIUM,
    TERM_IGNORING,
    Harness,
    account_request,
    fake_browser,
    processes_using,  # noqa: E402
    wait_until,
)
from test_standin import call  # noqa: E402

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
TOKEN = "t-owner"
STOPPING = "stopping the running browsers, saving their profiles and giving their leases back"


class SignalExitTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = SyncService()
        made = cls.service.seed(
            {"organizations": [{"name": "甲"}], "users": [{"email": "owner@example.com", "password": "pw"}]}
        )
        org, user = made["organizations"][0]["id"], made["users"][0]["id"]
        cls.service.seed(
            {
                "memberships": [{"userId": user, "organizationId": org, "role": "owner"}],
                "tokens": [{"token": TOKEN, "userId": user, "organizationId": org}],
            }
        )
        cls.org = org

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def leased_account(self):
        """A new account of the organisation and the lease this device took on it."""
        account = self.service.seed({"accounts": [{"organizationId": self.org, "displayName": "一号"}]})["accounts"][0]
        status, lease, _ = call(
            self.service,
            "POST",
            f"/api/v1/accounts/{account['id']}/leases",
            {"deviceId": "device-1", "requestId": str(uuid.uuid4())},
            token=TOKEN,
        )
        self.assertEqual(status, 200, lease)
        return account["id"], lease

    def state_of(self, account, lease_id):
        data = self.service.data()
        (stored,) = [a for a in data["accounts"] if a["id"] == account]
        return stored.get("currentUserDataRevision"), data["leases"][lease_id]["state"]

    def start(self, harness, account, lease):
        """Restores the profile, configures the media session and starts the
        browser, as the front end does; answers the profile folder."""
        binding = {key: lease[key] for key in ("leaseId", "sessionId", "deviceId", "fencingToken")}
        request = account_request(harness.data_dir, account)
        request["lease"] = binding
        profile = request["userDataPath"]
        self.assertEqual(
            self.service.restore(harness, account, profile, lease["userDataRevision"], TOKEN), ("ok", None)
        )
        self.assertEqual(
            harness.call(
                "configure_media_session",
                {"sessionId": lease["sessionId"], "apiBaseUrl": self.service.api, "authToken": TOKEN},
            ),
            ("ok", None),
        )
        status, answer = harness.call("start_account", {"request": request})
        self.assertEqual(status, "ok", answer)
        # Looked for until it shows, not once right after the start: on a busy
        # machine its processes may not yet read as started.
        self.assertTrue(wait_until(lambda: processes_using("--user-data-dir=" + profile)), "the browser")
        return profile

    def test_each_signal_stops_commits_and_releases_before_the_exit(self):
        for sent in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sent.name):
                account, lease = self.leased_account()
                env = dict(self.service.env, OSTRELIN_BROWSER_PATH=CHROMIUM)
                with Harness(BINARY, env=env) as h:
                    profile = self.start(h, account, lease)
                    h.proc.send_signal(sent)
                    self.assertEqual(h.next_outcome(timeout=60), ("exit", 0), h.stderr_lines)
                    self.assertEqual(h.proc.wait(timeout=30), 0)
                    self.assertEqual(processes_using("--user-data-dir=" + profile), [])
                    # Standard error is read apart from the exit, and may come after it.
                    wait_until(lambda: any(STOPPING in line for line in h.stderr_lines), 30, "the stopping line")
                self.assertEqual(self.state_of(account, lease["leaseId"]), (1, "released"))

    def test_a_second_signal_ends_the_browser_groups_at_once(self):
        with tempfile.TemporaryDirectory(prefix="ostrelin-signal-") as base:
            # It ignores SIGINT and SIGTERM, and the stop would wait a minute
            # before killing it.
            stubborn, marker = fake_browser(base, TERM_IGNORING)
            env = {
                "OSTRELIN_BROWSER_PATH": stubborn,
                "OSTRELIN_TEST_STOP_GRACE_MS": "60000",
                "OSTRELIN_TEST_ORDERLY_STOP_MS": "30000",
            }
            with Harness(BINARY, env=env) as h:
                self.assertEqual(h.call("start_account", {"request": account_request(base)})[0], "ok")
                self.assertTrue(processes_using(marker))
                h.proc.send_signal(signal.SIGTERM)
                wait_until(lambda: any(STOPPING in line for line in h.stderr_lines), 10, "the first signal")
                h.proc.send_signal(signal.SIGTERM)
                self.assertEqual(h.proc.wait(timeout=10), 128 + signal.SIGTERM)
                self.assertTrue(wait_until(lambda: processes_using(marker) == [], 10), processes_using(marker))


if __name__ == "__main__":
    unittest.main(verbosity=2)
