#!/usr/bin/env python3
"""The automation road through ostrelin-harness: "prepare_automation_session",
an account browser (headless Debian Chromium) started with the test extension
and its bootstrap page, the native host started by Chromium, pairing,
"execute_automation_node" on a loopback page, the extension's media-library
request answered through the service stand-in, and the refusal once the
browser has stopped; then the browser node types on one fixture page.

Usage: test_harness_automation.py <ostrelin-harness> <ostrelin-automation-native-host>
"""
import http.server
import os
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "runtime"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "standin-service"))
from extension_identity import FOLDER as EXTENSION, extension_origin  # noqa: E402
from runtime_fixtures import CHROMIUM, Harness, account_request, all_gone  # noqa: E402
from standin import Standin  # noqa: E402
from automation_fixtures import UNRENEWED_LEASE, deadline_in, wait_paired  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
NATIVE_HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-automation-native-host"
MEDIA_ID = "67e55044-10b1-426f-9247-bb680e5fe0c8"
NOT_RUNNING = {"code": "AUTOMATION_SESSION_NOT_RUNNING", "message": "browser session is not running"}


class TitledPage(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<!doctype html><title>Loopback Page</title><p>loopback</p>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class HarnessAutomationTest(unittest.TestCase):
    def test_extension_pairs_runs_a_node_and_is_refused_after_the_stop(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), TitledPage)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        page = f"http://127.0.0.1:{server.server_address[1]}/page"

        with tempfile.TemporaryDirectory(prefix="ostrelin-automation-") as base, Standin() as service:
            service.set_data({"token": "tok-1", "media": [{"id": MEDIA_ID, "kind": "image", "name": "cat"}]})
            temp = os.path.join(base, "tmp")
            os.mkdir(temp)
            env = {
                "OSTRELIN_BROWSER_PATH": CHROMIUM,
                "OSTRELIN_AUTOMATION_EXTENSION_PATH": EXTENSION,
                "OSTRELIN_AUTOMATION_NATIVE_HOST_PATH": NATIVE_HOST,
                "TMPDIR": temp,
                **UNRENEWED_LEASE,
                "OSTRELIN_API_CA_FILE": service.ca_file,
            }
            with Harness(HARNESS, env=env) as h:
                media = {"sessionId": "s1", "apiBaseUrl": service.https_url("/api/v1"), "authToken": "tok-1"}
                self.assertEqual(h.call("configure_media_session", media), ("ok", None))
                status, nonce = h.call("prepare_automation_session", {"sessionId": "s1"})
                self.assertEqual(status, "ok", nonce)
                request = account_request(base)
                request["automationBootstrapUrl"] = f"{extension_origin()}/bootstrap.html#{nonce}"
                status, snapshot = h.call("start_account", {"request": request})
                self.assertEqual(status, "ok", snapshot)
                self.assertEqual(wait_paired(h, "s1"), ("ok", None))

                node = {"id": "n1", "type": "browser.navigate", "version": 1, "config": {"url": page}, "next": None}
                execute = {"sessionId": "s1", "commandId": "c1", "node": node, "deadlineAt": deadline_in(30)}
                status, result = h.call("execute_automation_node", execute, timeout=60)
                self.assertEqual(status, "ok", result)
                self.assertEqual(
                    (result["kind"], result["sessionId"], result["commandId"], result["state"]),
                    ("result", "s1", "c1", "finished"),
                    result,
                )
                self.assertEqual(result["output"]["title"], "Loopback Page")

                # The extension asks the media library; the bridge answers from the service.
                node = {"type": "media.request", "config": {"operation": "list", "search": "cat", "offset": 0}}
                status, result = h.call(
                    "execute_automation_node", dict(execute, commandId="c-media", node=node), timeout=60
                )
                self.assertEqual(status, "ok", result)
                reply = result["output"]
                self.assertEqual((reply["kind"], reply["ok"]), ("mediaResponse", True), reply)
                self.assertTrue(reply["requestId"].startswith("media-"), reply)
                self.assertEqual(
                    reply["data"], {"items": [{"id": MEDIA_ID, "kind": "image", "name": "cat"}], "total": 1}
                )
                [asked] = service.received()
                self.assertEqual(
                    (asked["method"], asked["path"], asked["query"]),
                    ("GET", "/api/v1/content-media", "search=cat&kind=&offset=0&limit=24"),
                )
                self.assertEqual(asked["headers"]["authorization"], "Bearer tok-1")

                self.assertEqual(
                    h.call("stop_account", {"accountId": request["accountId"], "lease": request["lease"]})[0], "ok"
                )
                self.assertTrue(all_gone("--user-data-dir=" + request["userDataPath"]))
                self.assertEqual(h.call("execute_automation_node", dict(execute, commandId="c2")), ("err", NOT_RUNNING))


if __name__ == "__main__":
    unittest.main()
