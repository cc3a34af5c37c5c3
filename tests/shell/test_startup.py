#!/usr/bin/env python3
"""Start-up of the shell through the harness: stale ephemeral session folders
are reaped before the first command, and a failing folder is reported."""
import json
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
from harness_client import Harness  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
# No process has this id, so an owner file naming it is stale.
STALE_OWNER = json.dumps({"runtime": 2147483647, "browser": None})


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class StartupTest(unittest.TestCase):
    def test_reaps_stale_sessions_and_reports_failures(self):
        with tempfile.TemporaryDirectory(prefix="ostrelin-startup-") as home:
            data = os.path.join(home, "data", "com.ostrelin.desktop")
            stale = os.path.join(data, "accounts", "a", "ephemeral-sessions", "old")
            standalone = os.path.join(data, "ephemeral-sessions", "old")
            write(os.path.join(stale, ".ostrelin-ephemeral.json"), STALE_OWNER)
            write(os.path.join(standalone, ".ostrelin-ephemeral.json"), STALE_OWNER)
            write(os.path.join(data, "accounts", "b", "ephemeral-sessions"), "not a folder")
            with Harness(HARNESS, home=home) as h:
                self.assertEqual(h.call("health", {})[0], "ok")
                self.assertFalse(os.path.exists(stale))
                self.assertFalse(os.path.exists(standalone))
                expected = "ephemeral session cleanup failed: Not a directory"
                deadline = time.monotonic() + 10
                while expected not in h.stderr_lines and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertIn(expected, h.stderr_lines)


if __name__ == "__main__":
    unittest.main()
