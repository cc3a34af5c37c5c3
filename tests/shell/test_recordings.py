#!/usr/bin/env python3
"""Listing and deleting local automation recordings through the harness, and
a recording made in a running account browser whose extension is played by a
loopback client of the bridge."""
import json
import os
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "runtime"))
from harness_client import Harness  # noqa: E402
from extension_identity import extension_origin  # noqa: E402
from runtime_fixtures import SLEEPER, account_request, fake_browser  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
ORG = "67e55044-10b1-426f-9247-bb680e5fe0c8"
USER = "0f2e1a4c-6b1d-4a3e-9c55-2b7d8e9f0a11"
ACCOUNT = "5b6c7d8e-1111-4222-8333-944455556666"
REC = "9a8b7c6d-0000-4111-a222-333344445555"


class RecordingsTest(unittest.TestCase):
    def setUp(self):
        self.h = Harness(HARNESS)
        self.folder = os.path.join(self.h.data_dir, "recordings", ORG, USER)

    def tearDown(self):
        self.h.close()

    def write(self, name, content):
        os.makedirs(self.folder, exist_ok=True)
        with open(os.path.join(self.folder, name), "w") as f:
            f.write(content)

    def listing(self, account="", org=ORG):
        return self.h.call(
            "list_local_automation_recordings", {"organizationId": org, "userId": USER, "accountId": account}
        )

    def test_no_folder_lists_nothing(self):
        self.assertEqual(self.listing(), ("ok", []))

    def test_only_json_documents_are_listed_and_filtered_by_account(self):
        doc = {"id": REC, "accountId": ACCOUNT, "events": [], "state": "completed"}
        self.write(REC + ".json", json.dumps(doc))
        self.write(REC + ".tmp", "{partial")
        self.write("notes.txt", "x")
        self.write("other.json", json.dumps({"accountId": "someone-else"}))
        kind, docs = self.listing()
        self.assertEqual(kind, "ok")
        self.assertEqual(len(docs), 2)
        self.assertEqual(self.listing(ACCOUNT), ("ok", [doc]))
        # The filter compares the text as sent: upper case matches nothing.
        self.assertEqual(self.listing(ACCOUNT.upper()), ("ok", []))
        # Other forms of the organisation id list the same folder.
        self.assertEqual(self.listing(ACCOUNT, org="{" + ORG.upper() + "}"), ("ok", [doc]))

    def test_a_listing_of_one_account_reads_only_the_beginning_of_other_accounts_documents(self):
        other = "b" * 8 + ACCOUNT[8:]
        escaped = "\\u00" + format(ord(ACCOUNT[0]), "x") + ACCOUNT[1:]
        cases = [
            # (file text, listed for ACCOUNT): another account's document is passed over after its
            # beginning, so the rest of it is never read; any other form is told by the whole document.
            ('{"accountId":"' + other + '","events":[' + "x" * 1000, False),
            ('{"accountId":"' + ACCOUNT + '","events":[],"id":"1"}', True),
            ('{"accountId": "' + ACCOUNT + '", "id": "2"}', True),
            ('{"accountId":"' + ACCOUNT + 'x","id":"3"}', False),
            ('{"accountId":"' + escaped + '","id":"4"}', True),
            ('{"accountId":"' + ACCOUNT[:-1] + '","id":"5"}', False),
        ]
        for number, (text, _) in enumerate(cases):
            self.write(f"{number}.json", text)
        kind, docs = self.listing(ACCOUNT)
        self.assertEqual(kind, "ok", docs)
        expected = [json.loads(text) for text, listed in cases if listed]
        self.assertEqual(sorted(docs, key=lambda doc: doc["id"]), expected)
        # The whole listing still reads every document, and so fails on the broken one.
        self.assertEqual(self.listing()[0], "err")

    def test_a_corrupt_document_fails_the_whole_listing(self):
        self.write("good.json", "{}")
        self.write("bad.json", '{\n  "a": tru\n}')
        kind, err = self.listing()
        self.assertEqual(kind, "err")
        self.assertEqual(err["code"], "RECORDING_ERROR")
        self.assertRegex(err["message"], r" at line 2 column \d+$")

    def test_identifier_messages(self):
        cases = [
            ({"organizationId": "", "userId": USER, "accountId": ""}, "invalid length: found 0"),
            ({"organizationId": ORG, "userId": "x" * 46, "accountId": ""}, "invalid length: found 46"),
            ({"organizationId": ORG, "userId": USER, "accountId": "zz"}, "invalid character: found `z` at 1"),
        ]
        for args, message in cases:
            with self.subTest(message):
                self.assertEqual(
                    self.h.call("list_local_automation_recordings", args),
                    ("err", {"code": "RECORDING_ERROR", "message": message}),
                )

    def test_delete(self):
        self.write(REC + ".json", "{}")
        args = {"organizationId": ORG, "userId": USER, "recordingId": REC.upper()}
        self.assertEqual(self.h.call("delete_local_automation_recording", args), ("ok", None))
        self.assertFalse(os.path.exists(os.path.join(self.folder, REC + ".json")))
        # Deleting what is not there is fine.
        self.assertEqual(self.h.call("delete_local_automation_recording", args), ("ok", None))
        # The recording id is checked before the other two.
        bad = {"organizationId": "bad", "userId": "bad", "recordingId": ""}
        self.assertEqual(
            self.h.call("delete_local_automation_recording", bad),
            ("err", {"code": "RECORDING_ERROR", "message": "invalid length: found 0"}),
        )


class RecordedRunTest(unittest.TestCase):
    """Arms a recording of a running (fake) account browser, stores the
    extension's batches, then lists and deletes the recording."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ostrelin-recording-")
        browser, _ = fake_browser(self.tmp.name, SLEEPER)
        self.h = Harness(HARNESS, env={"OSTRELIN_BROWSER_PATH": browser})
        status, snapshot = self.h.call("start_account", {"request": account_request(self.tmp.name, ACCOUNT)})
        self.assertEqual((status, snapshot["status"]), ("ok", "running"), snapshot)

    def tearDown(self):
        self.h.call("stop_account", {"accountId": ACCOUNT})
        self.h.close()
        self.tmp.cleanup()

    def pair(self, session):
        kind, nonce = self.h.call("prepare_automation_session", {"sessionId": session})
        with open(os.path.join(self.h.home, "tmp", "ostrelin-automation-bridge.json")) as f:
            port = json.load(f)["port"]
        extension = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.addCleanup(extension.close)
        extension.sendall(json.dumps({"kind": "hello", "nonce": nonce, "origin": extension_origin()}).encode() + b"\n")
        lines = extension.makefile("rb")
        self.addCleanup(lines.close)
        self.assertIn(b'"paired"', lines.readline())
        return extension, lines

    def test_recording_is_stored_listed_and_deleted(self):
        extension, lines = self.pair("s1")
        arm = {
            "accountId": ACCOUNT,
            "sessionId": "s1",
            "organizationId": ORG,
            "userId": USER,
            "name": "登录流程",
            "platform": "instagram",
        }
        self.h.send("arm_automation_recording", arm)
        execute = json.loads(lines.readline())
        self.assertEqual(
            (execute["kind"], execute["deadlineAt"], execute["node"]["type"]), ("execute", "", "recording.arm")
        )
        recording = execute["node"]["config"]["recordingId"]
        extension.sendall(
            json.dumps(
                {"kind": "result", "sessionId": "s1", "commandId": execute["commandId"], "state": "finished"}
            ).encode()
            + b"\n"
        )
        self.assertEqual(self.h.next_outcome(), ("ok", recording))

        events = [{"id": "e1", "type": "click", "selector": "#login"}, {"id": "e2", "type": "input"}]
        for batch_id, batch, finished in [("b1", events[:1], False), ("b2", events, True)]:
            extension.sendall(
                json.dumps(
                    {
                        "kind": "recordingBatch",
                        "sessionId": "s1",
                        "recordingId": recording,
                        "batchId": batch_id,
                        "events": batch,
                        "finished": finished,
                    }
                ).encode()
                + b"\n"
            )
            self.assertEqual(
                json.loads(lines.readline()), {"batchId": batch_id, "error": None, "kind": "recordingAck", "ok": True}
            )

        document = {
            "accountId": ACCOUNT,
            "events": events,
            "id": recording,
            "name": "登录流程",
            "platform": "instagram",
            "sessionId": "s1",
            "state": "completed",
        }
        with open(os.path.join(self.h.data_dir, "recordings", ORG, USER, recording + ".json"), "rb") as f:
            self.assertEqual(
                f.read(), json.dumps(document, ensure_ascii=False, separators=(",", ":"), sort_keys=True).encode()
            )
        listing = {"organizationId": ORG.upper(), "userId": USER, "accountId": ACCOUNT}
        self.assertEqual(self.h.call("list_local_automation_recordings", listing), ("ok", [document]))
        self.assertEqual(
            self.h.call(
                "delete_local_automation_recording", {"organizationId": ORG, "userId": USER, "recordingId": recording}
            ),
            ("ok", None),
        )
        self.assertEqual(self.h.call("list_local_automation_recordings", listing), ("ok", []))

        # Once the browser has stopped, nothing more can be armed for it.
        self.assertEqual(self.h.call("stop_account", {"accountId": ACCOUNT})[0], "ok")
        self.assertEqual(
            self.h.call("arm_automation_recording", arm), ("err", {"code": "RECORDING_ERROR", "message": "账号浏览器未运行"})
        )


if __name__ == "__main__":
    unittest.main(verbosity=2)
