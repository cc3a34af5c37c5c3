#!/usr/bin/env python3
"""What the program's descriptors let other processes have: every descriptor
of the program beyond its standard streams is close-on-exec, and a browser it
starts holds nothing of the program's (no listener, no connection)."""
import json
import os
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "runtime"))
from runtime_fixtures import SLEEPER, Harness, account_request, fake_browser, processes_using, wait_until  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
O_CLOEXEC = 0o2000000


def descriptors(pid):
    """{fd: (target, flags)} of a process."""
    out = {}
    folder = f"/proc/{pid}/fd"
    for name in os.listdir(folder):
        try:
            target = os.readlink(os.path.join(folder, name))
            with open(f"/proc/{pid}/fdinfo/{name}") as info:
                flags = next(int(line.split()[1], 8) for line in info if line.startswith("flags:"))
        except (OSError, StopIteration):
            continue  # closed while listed
        out[int(name)] = (target, flags)
    return out


class DescriptorTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ostrelin-fds-")
        self.base = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_program_descriptors_are_close_on_exec_and_browsers_inherit_none(self):
        browser, marker = fake_browser(self.base, SLEEPER)
        with Harness(HARNESS, env={"OSTRELIN_BROWSER_PATH": browser}) as h:
            self.assertEqual(h.call("start_account", {"request": account_request(self.base)})[0], "ok")
            pids = wait_until(lambda: processes_using(marker))
            self.assertTrue(pids)
            # Connections accepted by the automation bridge and the agent gateway.
            with open(os.path.join(h.home, "tmp", "ostrelin-automation-bridge.json")) as f:
                bridge_port = json.load(f)["port"]
            with open(os.path.join(h.data_dir, "mcp-connections.json")) as f:
                gateway_port = json.load(f)["port"]
            clients = [
                socket.create_connection(("127.0.0.1", port), timeout=10) for port in (bridge_port, gateway_port)
            ]
            try:

                def sockets():
                    return [
                        fd
                        for fd, (target, _) in descriptors(h.proc.pid).items()
                        if fd > 2 and target.startswith("socket:")
                    ]

                # Two listeners and two accepted connections at the least.
                self.assertTrue(wait_until(lambda: len(sockets()) >= 4), descriptors(h.proc.pid))

                def inheritable():
                    return {
                        fd: entry
                        for fd, entry in descriptors(h.proc.pid).items()
                        if fd > 2 and not entry[1] & O_CLOEXEC
                    }

                # Sampled until clean: a file that is being read at the moment
                # of one sample must not fail the test, a lasting one does.
                self.assertTrue(wait_until(lambda: not inheritable(), timeout=5), inheritable())
                # Read until the browser has settled (its loader briefly holds libraries).
                self.assertTrue(
                    wait_until(lambda: sorted(descriptors(pids[0])) == [0, 1, 2], timeout=5), descriptors(pids[0])
                )
            finally:
                for client in clients:
                    client.close()
            self.assertEqual(h.call("stop_account", {"accountId": "acct-1"})[0], "ok")

    def test_the_cookie_session_browser_holds_only_its_debugging_channel(self):
        # The cookie session's browser (it alone gets the pipe switch) stays
        # until the test has read its descriptors and ends it.
        body = 'case " $* " in *" --remote-debugging-pipe "*) exec sleep 7{marker} ;; esac\nexec sleep {marker}'
        browser, marker = fake_browser(self.base, body)
        session_marker = marker.replace("sleep ", "sleep 7")
        request = account_request(self.base)
        os.makedirs(request["userDataPath"])
        with open(os.path.join(request["userDataPath"], "ostrelin-cookies.json"), "w") as f:
            f.write('{"cookies":[],"version":1}')
        with Harness(HARNESS, env={"OSTRELIN_BROWSER_PATH": browser}) as h:
            h.send("start_account", {"request": request})
            session = wait_until(lambda: processes_using(session_marker))
            self.assertTrue(session)
            self.assertTrue(
                wait_until(lambda: sorted(descriptors(session[0])) == [0, 1, 2, 3, 4], timeout=5),
                descriptors(session[0]),
            )
            held = descriptors(session[0])
            # Both ends of its channel are one socket of a pair (no port), and
            # nothing else of the program's came with them.
            self.assertTrue(held[3][0].startswith("socket:"), held)
            self.assertEqual(held[3][0], held[4][0])
            self.assertFalse(os.path.exists(os.path.join(request["userDataPath"], "DevToolsActivePort")))
            os.kill(session[0], 9)
            # The failed import is only logged; the account's browser starts.
            self.assertEqual(h.next_outcome(timeout=60)[0], "ok")
            self.assertTrue(wait_until(lambda: processes_using(marker)))
            self.assertEqual(h.call("stop_account", {"accountId": "acct-1"})[0], "ok")


if __name__ == "__main__":
    unittest.main()
