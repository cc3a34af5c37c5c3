#!/usr/bin/env python3
"""The pairing commands through the harness, with a loopback client speaking
the bridge's line protocol in place of the native host."""
import json
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "standin-service"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "processes"))
from harness_client import Harness  # noqa: E402
import processes  # noqa: E402
from extension_identity import extension_origin  # noqa: E402
from standin import Standin  # noqa: E402
from waiting import wait_until  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
NATIVE_HOST = os.path.join(os.path.dirname(os.path.abspath(HARNESS)), "ostrelin-automation-native-host")
ORIGIN = extension_origin()


class AutomationCommandsTest(unittest.TestCase):
    def setUp(self):
        self.h = Harness(HARNESS)
        # The first answer means start-up, the bridge included, is done.
        self.assertEqual(self.h.call("health", {})[0], "ok")

    def tearDown(self):
        self.h.close()

    def bridge_port(self):
        with open(os.path.join(self.h.home, "tmp", "ostrelin-automation-bridge.json")) as f:
            return json.load(f)["port"]

    def test_prepare_pair_wait_and_clear(self):
        kind, nonce = self.h.call("prepare_automation_session", {"sessionId": "lease-session-1"})
        self.assertEqual(kind, "ok")
        self.assertRegex(nonce, r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")

        with socket.create_connection(("127.0.0.1", self.bridge_port()), timeout=10) as s:
            s.sendall(json.dumps({"kind": "hello", "nonce": nonce, "origin": ORIGIN}).encode() + b"\n")
            reader = s.makefile("rb")
            self.assertEqual(
                reader.readline(), b'{"kind":"paired","mediaEnabled":false,"sessionId":"lease-session-1"}\n'
            )
            self.assertEqual(self.h.call("wait_automation_session", {"sessionId": "lease-session-1"}), ("ok", None))
        self.assertEqual(self.h.call("clear_media_session", {"sessionId": "never-configured"}), ("ok", None))

    def test_prepare_restores_the_discovery_file(self):
        path = os.path.join(self.h.home, "tmp", "ostrelin-automation-bridge.json")
        port = self.bridge_port()
        os.remove(path)
        self.assertEqual(self.h.call("prepare_automation_session", {"sessionId": "s"})[0], "ok")
        with open(path) as f:
            self.assertEqual(f.read(), '{"port":%d}' % port)
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)

    def test_arguments_are_checked_before_the_body(self):
        kind, err = self.h.call("wait_automation_session", {"sessionId": 5})
        self.assertEqual(kind, "err")
        self.assertTrue(re.match(r"invalid args `sessionId` for command `wait_automation_session`: ", err), err)


class MediaSessionTest(unittest.TestCase):
    MEDIA_ID = "67e55044-10b1-426f-9247-bb680e5fe0c8"

    def test_configured_session_reaches_the_media_library_over_https(self):
        with Standin() as service:
            service.set_data({"token": "tok-1", "media": [{"id": self.MEDIA_ID, "kind": "image", "name": "a"}]})
            h = Harness(HARNESS, env={"OSTRELIN_API_CA_FILE": service.ca_file})
            try:
                refusals = [
                    ({"apiBaseUrl": "ftp://127.0.0.1/api/v1", "authToken": "tok-1"}, "无效的平台连接"),
                    ({"apiBaseUrl": service.https_url("/api/v1"), "authToken": ""}, "无效的平台连接"),
                    ({"apiBaseUrl": "127.0.0.1/api/v1", "authToken": "tok-1"}, "无效的平台地址"),
                ]
                for args, message in refusals:
                    with self.subTest(message=message, args=args):
                        self.assertEqual(
                            h.call("configure_media_session", dict(args, sessionId="s1")),
                            ("err", {"code": "MEDIA_CONNECTION_FAILED", "message": message}),
                        )
                self.assertEqual(
                    h.call(
                        "configure_media_session",
                        {"sessionId": "s1", "apiBaseUrl": service.https_url("/api/v1/"), "authToken": "tok-1"},
                    ),
                    ("ok", None),
                )
                kind, nonce = h.call("prepare_automation_session", {"sessionId": "s1"})
                with open(os.path.join(h.home, "tmp", "ostrelin-automation-bridge.json")) as f:
                    port = json.load(f)["port"]
                with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
                    s.sendall(json.dumps({"kind": "hello", "nonce": nonce, "origin": ORIGIN}).encode() + b"\n")
                    reader = s.makefile("rb")
                    self.assertEqual(reader.readline(), b'{"kind":"paired","mediaEnabled":true,"sessionId":"s1"}\n')
                    request = {
                        "kind": "mediaRequest",
                        "sessionId": "s1",
                        "requestId": 9,
                        "operation": "access",
                        "mediaId": self.MEDIA_ID.upper(),
                    }
                    s.sendall(json.dumps(request).encode() + b"\n")
                    reply = json.loads(reader.readline())
                self.assertEqual(reply["requestId"], 9)
                self.assertTrue(reply["ok"], reply)
                self.assertEqual(set(reply["data"]), {"url", "downloadUrl"})
                seen = service.received()
                self.assertEqual([r["path"] for r in seen], ["/api/v1/content-media/" + self.MEDIA_ID.upper()])
                self.assertEqual(seen[0]["headers"]["authorization"], "Bearer tok-1")
            finally:
                h.close()


class StartUpTest(unittest.TestCase):
    def test_a_bridge_that_cannot_start_stops_the_program(self):
        # No folder of the user's own at all: $TMPDIR is not there, and no
        # private folder can be made below the cache folder.
        missing = "/nonexistent-ostrelin-folder"
        h = Harness(HARNESS, env={"TMPDIR": missing, "XDG_CACHE_HOME": "/dev/null/cache"})
        try:
            # The program ends on its own; a command sent after that is told so.
            h.proc.wait(timeout=30)
            with self.assertRaises(RuntimeError):
                h.call("health", {})
        finally:
            self.assertEqual(h.close(), 1)
        # The failure names each folder tried and what is wrong with it.
        told = (
            f"automation bridge: no private folder for this user: $TMPDIR {missing} does not exist; "
            + "/dev/null/cache/com.ostrelin.desktop/run cannot be made: Not a directory"
        )
        # Standard error has its own reader, which may come after the program's end.
        wait_until(lambda: any(told in line for line in h.stderr_lines), 30, "the failure on standard error")


class SharedTemporaryFolderTest(unittest.TestCase):
    """A $TMPDIR every user may write into, as /tmp is when neither $TMPDIR
    nor $XDG_RUNTIME_DIR is set (su, ssh, containers)."""

    def pair_through_the_native_host(self, h, env):
        kind, nonce = h.call("prepare_automation_session", {"sessionId": "s1"})
        self.assertEqual(kind, "ok")
        hello = json.dumps({"kind": "hello", "nonce": nonce}).encode()
        host = processes.start(
            [NATIVE_HOST, ORIGIN],
            30,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=dict(env, PATH=os.environ.get("PATH", "/usr/bin")),
        )
        self.addCleanup(processes.stop, host, 0)
        # The host ends once the bridge has closed the connection its input's end half-closed.
        out, err = host.communicate(struct.pack("=I", len(hello)) + hello, timeout=30)
        self.assertEqual((host.returncode, err), (0, b""))
        self.assertEqual(out[4:], b'{"kind":"paired","mediaEnabled":false,"sessionId":"s1"}')

    def test_the_discovery_file_lies_in_a_private_folder_where_the_native_host_finds_it(self):
        """Whatever another user put at the private name first (a folder, a
        file, a link), the bridge starts in a folder of its own below the
        user's home, says so, and the native host finds it there."""

        def foreign_folder(place):
            os.mkdir(place, 0o700)
            os.chown(place, 4242, 4242)

        def foreign_link(place):
            elsewhere = place + "-elsewhere"
            os.mkdir(elsewhere, 0o700)
            os.symlink(elsewhere, place)
            os.lchown(place, 4242, 4242)

        def foreign_file(place):
            with open(place, "w") as f:
                f.write("x")
            os.chown(place, 4242, 4242)

        cases = [
            ("nothing there", None, None),
            ("another user's folder", foreign_folder, "belongs to uid 4242"),
            ("another user's file", foreign_file, "is not a folder"),
            ("another user's link", foreign_link, "is a link"),
        ]
        for name, plant, fault in cases:
            with self.subTest(name):
                if plant and os.geteuid() != 0:
                    self.skipTest("needs root to play another user")
                shared = tempfile.TemporaryDirectory(prefix="ostrelin-shared-tmp-")
                self.addCleanup(shared.cleanup)
                os.chmod(shared.name, 0o1777)
                env = {"TMPDIR": shared.name, "XDG_RUNTIME_DIR": ""}
                # Another user was there first, with a discovery file naming his port.
                planted = os.path.join(shared.name, "ostrelin-automation-bridge.json")
                if os.geteuid() == 0:
                    with open(planted, "w") as f:
                        f.write('{"port":9}')
                    os.chown(planted, 4242, 4242)
                place = os.path.join(shared.name, f"com.ostrelin.desktop-{os.geteuid()}")
                if plant:
                    plant(place)
                h = Harness(HARNESS, env=env)
                self.addCleanup(h.close)
                self.assertEqual(h.call("health", {})[0], "ok")
                env = dict(env, HOME=h.home, XDG_CACHE_HOME=os.path.join(h.home, "cache"))
                private = place if plant is None else os.path.join(h.home, "cache", "com.ostrelin.desktop", "run")
                info = os.lstat(private)
                self.assertEqual((info.st_uid, info.st_mode & 0o7777), (os.geteuid(), 0o700))
                with open(os.path.join(private, "ostrelin-automation-bridge.json")) as f:
                    port = json.load(f)["port"]
                self.assertNotEqual(port, 9)
                if plant is not None:
                    told = f"automation bridge: discovery file in {private} ({place} {fault})"
                    wait_until(lambda: told in h.stderr_lines, 10, "the folder to be told")
                self.pair_through_the_native_host(h, env)


if __name__ == "__main__":
    unittest.main()
