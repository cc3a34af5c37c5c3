"""The native host as the browser starts it for the extension, with the
caller standing in the browser's place on its pipes."""
import contextlib
import json
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "processes"))
import processes  # noqa: E402
from extension_identity import extension_origin  # noqa: E402


class NativeHost:
    """The native host `binary` for the harness `h` (it finds the bridge
    through the harness's temporary folder). `close` ends it."""

    def __init__(self, binary, h):
        env = {"PATH": os.environ.get("PATH", "/usr/bin"), "TMPDIR": os.path.join(h.home, "tmp")}
        self.proc = processes.start(
            [binary, extension_origin()],
            120,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env,
        )

    def close(self):
        with contextlib.suppress(OSError):
            self.proc.stdin.close()
        processes.stop(self.proc, 0)

    def send(self, message):
        body = json.dumps(message).encode()
        self.proc.stdin.write(struct.pack("=I", len(body)) + body)
        self.proc.stdin.flush()

    def receive(self):
        (length,) = struct.unpack("=I", self.proc.stdout.read(4))
        return json.loads(self.proc.stdout.read(length))

    def pair(self, h, session):
        """Pairs `session` of the harness `h`; AssertionError when it does not."""
        kind, nonce = h.call("prepare_automation_session", {"sessionId": session})
        if kind != "ok":
            raise AssertionError(f"prepare_automation_session: {nonce}")
        self.send({"kind": "hello", "nonce": nonce})
        waited = h.call("wait_automation_session", {"sessionId": session})
        if waited != ("ok", None):
            raise AssertionError(f"wait_automation_session: {waited}")
        paired = self.receive()
        if paired != {"kind": "paired", "mediaEnabled": False, "sessionId": session}:
            raise AssertionError(f"not paired: {paired}")
