#!/usr/bin/env python3
"""The harness as a front door: one invocation per line in, one outcome per line out."""
import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "processes"))
import processes  # noqa: E402
from waiting import wait_until  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness_client import FairLock  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"


def run(lines, timeout=30):
    with tempfile.TemporaryDirectory() as data:
        proc = subprocess.run(
            [HARNESS],
            input="".join(line + "\n" for line in lines),
            capture_output=True,
            text=True,
            timeout=timeout,
            env=processes.with_run_mark({"XDG_DATA_HOME": data, "HOME": data, "PATH": "/usr/bin:/bin"}),
        )
    return proc.returncode, [json.loads(line) for line in proc.stdout.splitlines()]


class HarnessTest(unittest.TestCase):
    def test_health_answers_in_declared_order(self):
        with tempfile.TemporaryDirectory() as data:
            out = subprocess.run(
                [HARNESS],
                input='{"cmd":"health","args":{}}\n',
                capture_output=True,
                text=True,
                timeout=30,
                env=processes.with_run_mark({"XDG_DATA_HOME": data, "HOME": data}),
            )
        self.assertEqual(out.returncode, 0)
        self.assertEqual(out.stdout, '{"ok":{"status":"ok","service":"ostrelin-desktop"}}\n')

    def test_outcomes_come_in_order_and_unknown_names_are_rejected(self):
        code, out = run(
            [
                '{"cmd":"Start_account","args":{}}',
                '{"cmd":"health ","args":{}}',
                "not json",
                '{"cmd":"health"}',
            ]
        )
        self.assertEqual(code, 0)
        self.assertEqual(
            out,
            [
                {"err": "command Start_account not found"},
                {"err": "command health  not found"},
                {"err": "harness: line is not a JSON object"},
                {"ok": {"status": "ok", "service": "ostrelin-desktop"}},
            ],
        )


class FairLockTest(unittest.TestCase):
    """The lock under which a Harness's callers send a command and read its answer."""

    def test_a_caller_that_asks_again_at_once_comes_after_those_waiting(self):
        # A scripted front end releases the harness and asks for it again at
        # once; a plain lock gives it back to the front end before a waiting
        # test thread wakes, again and again.
        lock = FairLock()
        served = []

        def call(name):
            with lock:
                served.append(name)

        lock.acquire()
        callers = [threading.Thread(target=call, args=(name,)) for name in ("first", "second")]
        for n, caller in enumerate(callers):
            caller.start()
            wait_until(lambda: len(lock._waiting) == n + 1, what="the caller to wait")
        lock.release()
        with lock:
            served.append("again")
        for caller in callers:
            caller.join(timeout=30)
        self.assertEqual(served, ["first", "second", "again"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
