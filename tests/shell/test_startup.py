#!/usr/bin/env python3
"""Start-up of the shell through the harness: stale ephemeral session folders
are reaped before the first command, and a failing folder is reported."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "processes"))
from harness_client import Harness  # noqa: E402
from waiting import wait_until  # noqa: E402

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
                wait_until(lambda: expected in h.stderr_lines, 10)
                self.assertIn(expected, h.stderr_lines)


if __name__ == "__main__":
    unittest.main()
