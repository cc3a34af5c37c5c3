"""A user signs in to a site in an account's Chromium and stops it a second
later: what the browser stored (a cookie and a Local Storage item) reaches
the committed profile data and is back after a restore on a fresh data
folder, through ostrelin-harness and the service stand-in. Chromium writes its
cookie store only every half minute unless it quits in order."""
import base64
import io
import json
import os
import queue
import sys
import tarfile
import threading
import time
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "runtime"))
from harness_client import Harness  # noqa: E402
from profile_sync import LEASE, LoopbackSite, SyncService  # noqa: E402
from runtime_fixtures import CHROMIUM, account_request  # noqa: E402

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"


class SignInPage(LoopbackSite):
    """A loopback site: "/sign-in" stores a cookie and a Local Storage item
    holding `value` and then calls "/stored"; "/check" reports what the
    browser holds to "/seen". `stored` is set once the browser has stored
    both; `seen` holds the report."""

    def __init__(self, value):
        super().__init__(self.answer)
        self.stored = threading.Event()
        self.seen = queue.Queue()
        self.bodies = {
            "/sign-in": (
                "<script>document.cookie = 'signed=%s; Max-Age=86400';"
                "localStorage.setItem('signed', '%s'); fetch('/stored');</script>" % (value, value)
            ),
            "/check": (
                "<script>fetch('/seen?' + new URLSearchParams({cookie: document.cookie,"
                " stored: localStorage.getItem('signed') || ''}));</script>"
            ),
        }

    def answer(self, path, query):
        if path == "/stored":
            self.stored.set()
        elif path == "/seen":
            self.seen.put(query)
        return self.bodies.get(path, ""), {}


class StopKeepsStoredDataTest(unittest.TestCase):
    def setUp(self):
        self.service = SyncService()
        self.addCleanup(self.service.stop)

    def test_stored_a_second_before_the_stop_is_committed_and_restored(self):
        # A user signs in and stops the browser a second later: the browser
        # keeps its cookies in memory for up to half a minute, and the stop
        # must not lose them.
        account = str(uuid.uuid4())
        value = uuid.uuid4().hex
        env = dict(self.service.env, OSTRELIN_BROWSER_PATH=CHROMIUM)

        def start(harness, url):
            request = account_request(harness.data_dir, account)
            request.update({"startupUrl": url, "lease": LEASE})
            status, answer = harness.call("start_account", {"request": request})
            self.assertEqual(status, "ok", answer)
            return request["userDataPath"]

        with SignInPage(value) as site:
            with Harness(BINARY, env=env) as first:
                profile = start(first, site.url("/sign-in"))
                self.assertTrue(site.stored.wait(60))
                time.sleep(1)
                self.assertEqual(first.call("stop_account", {"accountId": account})[1]["status"], "stopped")
                self.assertEqual(self.service.commit(first, account, profile), ("ok", 1))
                self.assertNotIn("cookie export failed", "\n".join(first.stderr_lines))

            (put,) = [r for r in self.service.received() if r["path"].startswith("/storage/uploads/")]
            with tarfile.open(fileobj=io.BytesIO(base64.b64decode(put["bodyBase64"])), mode="r:gz") as archive:
                snapshot = json.load(archive.extractfile("ostrelin-cookies.json"))
                local_storage = b"".join(
                    archive.extractfile(member).read()
                    for member in archive.getmembers()
                    if member.name.startswith("Default/Local Storage/")
                )
            self.assertIn(("signed", value), [(c["name"], c["value"]) for c in snapshot["cookies"]])
            self.assertIn(value.encode(), local_storage)

            with Harness(BINARY, env=env) as second:
                profile = os.path.join(second.data_dir, "accounts", account, "user-data")
                self.assertEqual(self.service.restore(second, account, profile, 1), ("ok", None))
                start(second, site.url("/check"))
                seen = site.seen.get(timeout=60)
                self.assertEqual(second.call("stop_account", {"accountId": account})[1]["status"], "stopped")
            self.assertIn(f"signed={value}", seen["cookie"])
            self.assertEqual(seen["stored"], value)


if __name__ == "__main__":
    unittest.main(verbosity=2)
