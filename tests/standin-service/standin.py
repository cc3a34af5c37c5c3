"""Starts the service stand-in (server.js) for a Python test and talks to its
control API. Use it as a context manager; it stops the server and its process
group.

    from standin import Standin
    with Standin() as service:
        service.queue("GET", "/api/v1/x", {"status": 302, "headers": {"location": "/y"}})
        env["OSTRELIN_API_CA_FILE"] = service.ca_file
        ... drive the program against service.https_url("/api/v1") ...
        seen = service.received("/api/v1/x")

`Standin(https_port=N, cert_dir=DIR)` binds the HTTPS side to that port with
the certificate in DIR (ca.pem, server.pem, server.key); a taken port raises
PortTaken. `seed({...})` adds users, organisations, memberships, groups,
proxies, accounts, invitations and sessions (see README.md); `outbox()` reads
the mail the service would have sent.
"""

import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "processes"))
import processes  # noqa: E402
from waiting import wait_until  # noqa: E402

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "server.js")
START_LIMIT = 20.0
STOP_LIMIT = 5.0
CONTROL_LIMIT = 60.0


PORT_TAKEN_STATUS = 98


class PortTaken(RuntimeError):
    """The HTTPS port asked for is in use by another program."""


class Standin:
    def __init__(self, https_port=None, cert_dir=None):
        self.folder = tempfile.mkdtemp(prefix="ostrelin-standin-")
        command = ["node", SERVER, "--state-dir", self.folder, "--watch-stdin"]
        if https_port is not None:
            command += ["--https-port", str(https_port)]
        if cert_dir is not None:
            command += ["--cert-dir", cert_dir]
        self.process = processes.start(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], START_LIMIT)
        line = self.process.stdout.readline() if ready else b""
        if not line:
            status = self.process.poll()
            if status is None:
                try:
                    status = self.process.wait(STOP_LIMIT)
                except subprocess.TimeoutExpired:
                    pass
            self.stop()
            if status == PORT_TAKEN_STATUS:
                raise PortTaken(f"port {https_port} on 127.0.0.1 is taken by another program")
            raise RuntimeError("stand-in did not report its ports")
        ports = json.loads(line)
        self.https_port = ports["httpsPort"]
        self.http_port = ports["httpPort"]
        self.ca_file = ports["caFile"]
        # A demo stand-in's control API answers only with the secret of its start.
        self.control_secret = ports.get("controlSecret")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        processes.stop(self.process, grace=STOP_LIMIT)
        for stream in (self.process.stdin, self.process.stdout):
            if stream:
                stream.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def https_url(self, path=""):
        return f"https://127.0.0.1:{self.https_port}{path}"

    def http_url(self, path=""):
        return f"http://127.0.0.1:{self.http_port}{path}"

    def _control(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        headers = {"content-type": "application/json"}
        if self.control_secret:
            headers["x-standin-control"] = self.control_secret
        request = urllib.request.Request(self.http_url(path), data=data, method=method, headers=headers)
        # A seed hashes each user's password (scrypt): on a busy machine that
        # alone took over 10 s, so the limit is on a stalled stand-in, not a slow one.
        with urllib.request.urlopen(request, timeout=CONTROL_LIMIT) as answer:
            return json.loads(answer.read())

    def queue(self, method, path, answers):
        """Queues one answer (dict) or several (list) for method ("*": any) and path."""
        answers = answers if isinstance(answers, list) else [answers]
        self._control("POST", "/__standin/answers", {"method": method, "path": path, "answers": answers})

    def received(self, path=None):
        query = "" if path is None else "?" + urllib.parse.urlencode({"path": path})
        return self._control("GET", "/__standin/received" + query)["requests"]

    def wait_received(self, path, done, limit=10.0):
        """Polls received(path) until done(requests) holds; returns the list."""
        seen = []

        def met():
            seen[:] = [self.received(path)]
            return done(seen[0])

        if not wait_until(met, limit, step=0.02):
            raise RuntimeError(f"stand-in: condition not met; received {seen[0]}")
        return seen[0]

    def set_data(self, data):
        self._control("POST", "/__standin/data", data)

    def data(self):
        """The state shared by the routes."""
        return self._control("GET", "/__standin/data")

    def seed(self, records):
        """Adds directory records ({"users": [...], "accounts": [...], ...}); returns them with their ids."""
        return self._control("POST", "/__standin/seed", records)

    def outbox(self, to=None):
        """The mail the service would have sent (to `to` only, when given), oldest first."""
        query = "" if to is None else "?" + urllib.parse.urlencode({"to": to})
        return self._control("GET", "/__standin/outbox" + query)["messages"]

    def advance_clock(self, seconds):
        """Moves the service's clock forward (codes, verifications and invitations expire by it)."""
        offset = self.data().get("clockOffsetMs", 0)
        self.set_data({"clockOffsetMs": offset + seconds * 1000})

    def reset(self):
        self._control("POST", "/__standin/reset", {})


class StandinTestCase(unittest.TestCase):
    """Test cases sharing one stand-in (self.service), reset before each test."""

    @classmethod
    def setUpClass(cls):
        cls.service = Standin()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def setUp(self):
        self.service.reset()
