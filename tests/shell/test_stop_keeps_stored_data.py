"""A user signs in to a site in an account's Chromium and stops it a second
later: what the browser stored (a cookie and a Local Storage item) reaches
the committed profile data and is back after a restore on a fresh data
folder, through ostrelin-harness and the service stand-in. Chromium writes its
cookie store only every half minute unless it quits in order."""
import base64
import http.server
import io
import json
import os
import queue
import socketserver
import sys
import tarfile
import threading
import time
import unittest
import urllib.parse
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "runtime"))
sys.path.insert(0, os.path.join(HERE, "..", "standin-service"))
from harness_client import Harness  # noqa: E402
from runtime_fixtures import CHROMIUM, account_request  # noqa: E402
from standin import Standin  # noqa: E402

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
LEASE = {"leaseId": "lease-1", "sessionId": "session-1", "deviceId": "device-1", "fencingToken": 7}


class SignInPage:
    """A loopback site: "/sign-in" stores a cookie and a Local Storage item
    holding `value` and then calls "/stored"; "/check" reports what the
    browser holds to "/seen". `stored` is set once the browser has stored
    both; `seen` holds the report."""

    def __init__(self, value):
        self.value = value
        self.stored = threading.Event()
        self.seen = queue.Queue()

    def __enter__(self):
        page = self
        bodies = {
            "/sign-in": ("<script>document.cookie = 'signed=%s; Max-Age=86400';"
                         "localStorage.setItem('signed', '%s'); fetch('/stored');</script>" % (self.value, self.value)),
            "/check": ("<script>fetch('/seen?' + new URLSearchParams({cookie: document.cookie,"
                       " stored: localStorage.getItem('signed') || ''}));</script>"),
        }

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path, _, query = self.path.partition("?")
                if path == "/stored":
                    page.stored.set()
                elif path == "/seen":
                    page.seen.put({k: v[0] if v else "" for k, v in
                                   urllib.parse.parse_qs(query, keep_blank_values=True).items()})
                body = bodies.get(path, "").encode()
                self.send_response(200)
                self.send_header("content-type", "text/html")
                self.send_header("content-length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = socketserver.TCPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def url(self, path):
        return f"http://127.0.0.1:{self.server.server_address[1]}{path}"

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


class StopKeepsStoredDataTest(unittest.TestCase):
    def setUp(self):
        self.service = Standin()
        self.service.set_data({"storageBase": self.service.http_url()})
        self.env = {"OSTRELIN_API_CA_FILE": self.service.ca_file}
        self.api = self.service.https_url("/api/v1")

    def tearDown(self):
        self.service.stop()

    def commit(self, harness, account, profile):
        return harness.call("commit_account_user_data", {
            "accountId": account, "userDataPath": profile, "browserVersion": "test", "baseRevision": 0,
            "lease": LEASE, "apiBaseUrl": self.api, "authToken": "token-1"})

    def restore(self, harness, account, profile, granted):
        return harness.call("restore_account_user_data", {
            "accountId": account, "userDataPath": profile, "grantedRevision": granted,
            "apiBaseUrl": self.api, "authToken": "token-1"})

    def test_stored_a_second_before_the_stop_is_committed_and_restored(self):
        # A user signs in and stops the browser a second later: the browser
        # keeps its cookies in memory for up to half a minute, and the stop
        # must not lose them.
        account = str(uuid.uuid4())
        value = uuid.uuid4().hex
        env = dict(self.env, OSTRELIN_BROWSER_PATH=CHROMIUM)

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
                self.assertEqual(self.commit(first, account, profile), ("ok", 1))
                self.assertNotIn("cookie export failed", "\n".join(first.stderr_lines))

            put, = [r for r in self.service.received() if r["path"].startswith("/storage/uploads/")]
            with tarfile.open(fileobj=io.BytesIO(base64.b64decode(put["bodyBase64"])), mode="r:gz") as archive:
                snapshot = json.load(archive.extractfile("ostrelin-cookies.json"))
                local_storage = b"".join(archive.extractfile(member).read() for member in archive.getmembers()
                                         if member.name.startswith("Default/Local Storage/"))
            self.assertIn(("signed", value), [(c["name"], c["value"]) for c in snapshot["cookies"]])
            self.assertIn(value.encode(), local_storage)

            with Harness(BINARY, env=env) as second:
                profile = os.path.join(second.data_dir, "accounts", account, "user-data")
                self.assertEqual(self.restore(second, account, profile, 1), ("ok", None))
                start(second, site.url("/check"))
                seen = site.seen.get(timeout=60)
                self.assertEqual(second.call("stop_account", {"accountId": account})[1]["status"], "stopped")
            self.assertIn(f"signed={value}", seen["cookie"])
            self.assertEqual(seen["stored"], value)


if __name__ == "__main__":
    unittest.main(verbosity=2)
