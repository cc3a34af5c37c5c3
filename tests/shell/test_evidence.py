#!/usr/bin/env python3
"""Screenshot evidence through the harness: limits, strict Base64, files written."""
import base64
import hashlib
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
from harness_client import Harness  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
RUN = "67e55044-10b1-426f-9247-bb680e5fe0c8"
CMD = "0f2e1a4c-6b1d-4a3e-9c55-2b7d8e9f0a11"
PREFIX = "data:image/jpeg;base64,"
INVALID = {"code": "AUTOMATION_EVIDENCE_INVALID", "message": "invalid screenshot evidence"}


class EvidenceTest(unittest.TestCase):
    def setUp(self):
        self.h = Harness(HARNESS)

    def tearDown(self):
        self.h.close()

    def save(self, data_url, run=RUN, cmd=CMD):
        return self.h.call("save_automation_screenshot", {"runId": run, "commandId": cmd, "dataUrl": data_url})

    def test_writes_the_decoded_bytes_and_reports_them(self):
        image = b"\xff\xd8\xff\xe0 jpeg bytes"
        kind, value = self.save(PREFIX + base64.b64encode(image).decode())
        self.assertEqual(kind, "ok", value)
        self.assertEqual(list(value), ["path", "sha256", "bytes"])
        self.assertEqual(value["path"], os.path.join(self.h.data_dir, "automation-evidence", RUN, CMD + ".jpg"))
        with open(value["path"], "rb") as f:
            self.assertEqual(f.read(), image)
        self.assertEqual(value["sha256"], hashlib.sha256(image).hexdigest())
        self.assertEqual(value["bytes"], len(image))

        # A second save replaces the file.
        kind, again = self.save(PREFIX + base64.b64encode(b"other").decode())
        self.assertEqual(again["sha256"], hashlib.sha256(b"other").hexdigest())
        with open(value["path"], "rb") as f:
            self.assertEqual(f.read(), b"other")

    def test_upper_case_ids_name_the_folder_as_sent(self):
        kind, value = self.save(PREFIX + "AAAA", run=RUN.upper())
        self.assertEqual(kind, "ok", value)
        self.assertIn(os.path.join("automation-evidence", RUN.upper()), value["path"])

    def test_size_limits_at_their_bounds(self):
        # The longest Base64 body that fits and is a multiple of 4: 7,999,976
        # characters, a 7,999,999-byte data URL holding 5,999,982 bytes.
        largest = PREFIX + base64.b64encode(b"\x01" * 5_999_982).decode()
        self.assertEqual(len(largest), 7_999_999)
        kind, value = self.save(largest)
        self.assertEqual(kind, "ok", value)
        self.assertEqual(value["bytes"], 5_999_982)
        # 8,000,000 bytes cannot be valid Base64 after the 23-byte prefix.
        self.assertEqual(self.save(largest + "A"), ("err", INVALID))
        self.assertEqual(self.save(PREFIX + "A" * (8_000_001 - 23)), ("err", INVALID))

    def test_refusals(self):
        jpeg = base64.b64encode(b"img").decode()
        cases = [
            ("png media type", {"dataUrl": "data:image/png;base64," + jpeg}),
            ("capital scheme", {"dataUrl": "DATA:image/jpeg;base64," + jpeg}),
            ("empty image", {"dataUrl": PREFIX}),
            ("no padding", {"dataUrl": PREFIX + "aW1"}),
            ("line break", {"dataUrl": PREFIX + "aW1n\naW1n"}),
            ("run id not a UUID", {"runId": "../../etc"}),
            ("command id not a UUID", {"commandId": "x/y"}),
        ]
        for name, patch in cases:
            args = {"runId": RUN, "commandId": CMD, "dataUrl": PREFIX + jpeg}
            args.update(patch)
            with self.subTest(name):
                self.assertEqual(self.h.call("save_automation_screenshot", args), ("err", INVALID))
        self.assertFalse(os.path.exists(os.path.join(self.h.data_dir, "automation-evidence")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
