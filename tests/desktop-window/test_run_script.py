#!/usr/bin/env python3
"""`scripts/run` in a demo build: the stand-in on the build's port with the
demo organisation, the sign-in lines, the window inside xvfb-run, and the
stand-in stopped when the window ends; a taken port stops it with a text that
names the port and the build setting.

Usage: test_run_script.py <build folder>   (CTest holds the lock "demo_service")
"""
import json
import os
import select
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
import urllib.request

from desktop_session import build_setting, user_home, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(HERE, "..", "..", "scripts", "run")
BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")


def free_port():
    """A port no program listens on now: the demo service of these runs, beside any running `make run`."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


PORT = free_port()


def port_free():
    """Whether no program listens on the port. Like the stand-in, the check may
    bind beside connections an earlier test's service left in TIME_WAIT."""
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", PORT))
            return True
        except OSError:
            return False


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:  # ended meanwhile (ENOENT, or ESRCH once opened)
        return []


def descendants(pid):
    found = []
    for child in children(pid):
        found += [child] + descendants(child)
    return found


def command_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().split(b"\0")
    except OSError:  # ended meanwhile (ENOENT, or ESRCH once opened)
        return []


class RunScriptTest(unittest.TestCase):
    def setUp(self):
        if not port_free():
            self.fail(f"port {PORT} was taken meanwhile")
        home = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
        self.addCleanup(home.cleanup)
        self.env = user_home(
            home.name,
            BUILD_DIR=BUILD,
            OSTRELIN_DEMO_STATE=os.path.join(home.name, "demo-state"),
            OSTRELIN_DEMO_SERVICE_PORT=str(PORT),
        )
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)

    def start(self):
        run = subprocess.Popen(
            ["bash", RUN], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True
        )

        def end():
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
            run.wait(30)
            run.stdout.close()
            run.stderr.close()

        self.addCleanup(end)
        return run

    def read_until(self, stream, wanted, limit=120):
        """Lines of `stream` up to and including the first that contains `wanted`."""
        lines, pending, ended = [], b"", False

        def found_or_ended():
            nonlocal pending, ended
            while not ended and not (lines and wanted in lines[-1]):
                if b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    lines.append(line.decode())
                elif select.select([stream], [], [], 0)[0]:
                    chunk = os.read(stream.fileno(), 4096)
                    pending += chunk
                    ended = not chunk
                else:
                    break
            return ended or (lines and wanted in lines[-1])

        if not wait_until(found_or_ended, limit) or ended:
            raise AssertionError(f"no line with {wanted!r}; got {lines}")
        return lines

    def test_demo_service_runs_as_long_as_the_window(self):
        run = self.start()
        lines = self.read_until(run.stdout, " member ")
        credentials = {}
        for line in lines:
            words = line.split()
            if len(words) == 5 and words[0] == "run:" and words[3] == "password":
                credentials[words[1]] = (words[2], words[4])
        self.assertEqual(set(credentials), {"owner", "member"}, lines)

        # The printed owner signs in to the service on its port, trusted through the demo CA.
        trusted = ssl.create_default_context(cafile=os.path.join(build_setting(BUILD, "DEMO_CERT_DIR"), "ca.pem"))
        email, password = credentials["owner"]
        request = urllib.request.Request(
            f"https://127.0.0.1:{PORT}/api/v1/auth/login",
            method="POST",
            data=json.dumps({"email": email, "password": password}).encode(),
            headers={"content-type": "application/json"},
        )
        with urllib.request.urlopen(request, context=trusted, timeout=10) as answer:
            self.assertIn("token", json.load(answer))

        def desktop():
            for pid in descendants(run.pid):
                command = command_of(pid)
                if command[:1] and command[0].endswith(b"ostrelin-desktop"):
                    return pid
            return None

        window = wait_until(desktop, 60, "the window's process inside xvfb-run")
        service = [pid for pid in descendants(run.pid) if b"server.js" in b" ".join(command_of(pid))]
        self.assertEqual(len(service), 1)

        # The window ends: the script stops the stand-in and the port is free again.
        os.kill(window, signal.SIGTERM)
        run.wait(60)
        self.assertFalse(b"server.js" in b" ".join(command_of(service[0])))
        self.assertTrue(port_free())

    def test_a_taken_port_stops_it_naming_port_and_setting(self):
        with socket.socket() as holder:
            holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            holder.bind(("127.0.0.1", PORT))
            holder.listen()
            run = self.start()
            self.assertEqual(run.wait(60), 1)
            error = run.stderr.read().decode()
            self.assertIn(f"port {PORT} is taken", error)
            self.assertIn("OSTRELIN_SERVICE_HOST", error)
            self.assertNotIn("xvfb-run", run.stdout.read().decode())


if __name__ == "__main__":
    unittest.main(verbosity=2)
