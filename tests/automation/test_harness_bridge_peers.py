#!/usr/bin/env python3
"""The bridge of the program run headless (ostrelin-harness) against peers it
must neither serve nor wait for: a flood of another local user's connections,
a command longer than the browser passes to the extension, and a native host
that can no longer write to its browser. The test stands in the browser's
place on the native host's pipes.

Usage: test_harness_bridge_peers.py <ostrelin-harness> <ostrelin-automation-native-host>
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "runtime"))
sys.path.insert(0, os.path.join(HERE, "..", "processes"))
import processes  # noqa: E402
from native_host_peer import NativeHost  # noqa: E402
from runtime_fixtures import SLEEPER, Harness, ephemeral_request, fake_browser  # noqa: E402
from waiting import wait_until  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
NATIVE_HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-automation-native-host"
DEADLINE = "2030-01-01T00:00:00Z"

# Another user's connections, each sending 64 KiB without a line end, held
# open until standard input ends; "flooded" once all are made.
FLOOD = """
import resource, socket, sys
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
port, count = int(sys.argv[1]), int(sys.argv[2])
held = []
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    try:
        s.sendall(b"x" * 65536)
    except OSError:
        pass  # closed by the bridge
    held.append(s)
print("flooded", flush=True)
sys.stdin.read()
"""


def memory_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(field + ":"))


class BridgePeersTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ostrelin-bridge-peers-")
        self.addCleanup(self.tmp.cleanup)
        sleeper, _ = fake_browser(self.tmp.name, SLEEPER)
        self.h = Harness(HARNESS, env={"OSTRELIN_BROWSER_PATH": sleeper})
        self.addCleanup(self.h.close)
        status, snapshot = self.h.call("start_ephemeral_session", {"request": ephemeral_request(self.tmp.name, "e1")})
        self.assertEqual(status, "ok", snapshot)

    def native_host(self):
        host = NativeHost(NATIVE_HOST, self.h)
        self.addCleanup(host.close)
        return host

    def bridge_port(self):
        with open(os.path.join(self.h.home, "tmp", "ostrelin-automation-bridge.json")) as f:
            return json.load(f)["port"]

    def execute(self, command, node):
        args = {"sessionId": "e1", "commandId": command, "node": node, "deadlineAt": DEADLINE}
        return self.h.call("execute_automation_node", args)

    def test_another_users_flood_neither_grows_the_program_nor_keeps_the_own_host_out(self):
        if os.geteuid() != 0:
            self.skipTest("playing another user needs root")
        pid = self.h.proc.pid
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")  # the peak starts again from here
        before = memory_kib(pid, "VmHWM")
        flood = processes.start(
            ["setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", "/usr/bin/python3", "-c", FLOOD]
            + [str(self.bridge_port()), "3000"],
            120,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
        )
        self.addCleanup(processes.stop, flood, 0)
        self.addCleanup(flood.stdin.close)
        self.assertEqual(flood.stdout.readline(), "flooded\n")
        # While the other user's connections are held, this user's extension pairs.
        self.native_host().pair(self.h, "e1")
        grown_mib = (memory_kib(pid, "VmHWM") - before) / 1024
        print(f"bridge flood: peak resident memory grew by {grown_mib:.1f} MiB")
        self.assertLess(grown_mib, 64)
        told = "automation bridge connection: connection of another user (uid 4242)"
        # Standard error has its own reader, which may come after the answers'.
        wait_until(lambda: told in self.h.stderr_lines, 30, "the other user's refusal on standard error")

    def test_a_command_longer_than_the_browser_passes_is_refused_at_once_and_the_session_stays_paired(self):
        host = self.native_host()
        host.pair(self.h, "e1")
        node = {"type": "browser.type", "config": {"text": "a" * 1_000_000}}
        status, error = self.execute("c1", node)
        self.assertEqual(status, "err")
        self.assertEqual(error["code"], "AUTOMATION_COMMAND_FAILED")
        self.assertRegex(error["message"], r"^automation command is too large for the extension \(\d+ bytes; ")
        # Nothing of it went out; the next command reaches the extension and is answered.
        args = {"sessionId": "e1", "commandId": "c2", "node": {"type": "page.title"}, "deadlineAt": DEADLINE}
        self.h.send("execute_automation_node", args)
        sent = host.receive()
        self.assertEqual((sent["kind"], sent["commandId"]), ("execute", "c2"))
        host.send({"kind": "result", "sessionId": "e1", "commandId": "c2", "state": "finished"})
        answer = {"commandId": "c2", "kind": "result", "sessionId": "e1", "state": "finished"}
        self.assertEqual(self.h.next_outcome(), ("ok", answer))

    def test_a_native_host_that_cannot_write_ends_the_pairing_and_its_command(self):
        host = self.native_host()
        host.pair(self.h, "e1")
        # The browser no longer reads what the host writes; its input stays open.
        host.proc.stdout.close()
        self.assertEqual(
            self.execute("c1", {"type": "page.title"}),
            (
                "err",
                {
                    "code": "AUTOMATION_COMMAND_FAILED",
                    "message": "automation command result unknown: the automation extension disconnected",
                },
            ),
        )
        self.assertEqual(host.proc.wait(timeout=30), 1)
        self.assertEqual(self.execute("c2", {"type": "page.title"})[1]["message"], "automation extension is not paired")


if __name__ == "__main__":
    unittest.main()
