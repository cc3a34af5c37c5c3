#!/usr/bin/env python3
"""The native host program driven through its standard input, with a loopback
listener standing in for the bridge so that the exact bytes can be seen."""
import contextlib
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "processes"))
from extension_identity import extension_origin  # noqa: E402
import processes  # noqa: E402

HOST = sys.argv.pop(1)
ORIGIN = extension_origin()
PREFIX = "Ostrelin automation native host: "


def frame(body):
    if isinstance(body, str):
        body = body.encode()
    return struct.pack("=I", len(body)) + body


def frames_of(data):
    out = []
    while data:
        (length,) = struct.unpack("=I", data[:4])
        out.append(data[4 : 4 + length])
        data = data[4 + length :]
    return out


class FakeBridge:
    """Accepts one connection, sends `lines` to it, records everything it
    receives until the host half-closes, then closes."""

    def __init__(self, lines=b"", port=0):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(1)
        self.listener.settimeout(20)
        self.port = self.listener.getsockname()[1]
        self.lines = lines
        self.received = b""
        self.connected = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        self.connected.set()
        with conn:
            conn.settimeout(20)
            if self.lines:
                conn.sendall(self.lines)
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                self.received += chunk

    def close(self):
        self.thread.join(timeout=30)
        self.listener.close()


class NativeHostTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ostrelin-host-")
        self.bridge = None

    def tearDown(self):
        if self.bridge:
            self.bridge.close()
        self.tmp.cleanup()

    def discovery(self, content):
        with open(os.path.join(self.tmp.name, "ostrelin-automation-bridge.json"), "w") as f:
            f.write(content)

    def with_bridge(self, lines=b"", port=0):
        self.bridge = FakeBridge(lines, port)
        self.discovery(json.dumps({"port": self.bridge.port}))
        return self.bridge

    def host(self, stdin=b"", args=None):
        """Runs the host to its end: (exit status, stdout bytes, stderr text)."""
        argv = [HOST] + ([ORIGIN] if args is None else args)
        env = {"PATH": os.environ.get("PATH", "/usr/bin"), "TMPDIR": self.tmp.name}
        if "OSTRELIN_TEST_RUN" in os.environ:  # the run's mark, for the leftover check
            env["OSTRELIN_TEST_RUN"] = os.environ["OSTRELIN_TEST_RUN"]
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        try:
            out, err = proc.communicate(stdin, timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise
        return proc.returncode, out, err.decode()

    def assert_failed(self, result, text):
        status, out, err = result
        self.assertEqual((status, out, err), (1, b"", PREFIX + text + "\n"))

    def test_messages_are_rewritten_compact_and_hello_gets_the_origin(self):
        cases = [
            ('{"kind":"hello","nonce":"n1"}', {"kind": "hello", "nonce": "n1", "origin": ORIGIN}),
            ('{"origin":"chrome-extension://other","kind":"hello"}', {"kind": "hello", "origin": ORIGIN}),
            ('{"kind":"Hello"}', {"kind": "Hello"}),
            ('{"kind":1}', {"kind": 1}),
            (' [1, "a"] ', [1, "a"]),
            ('"text"', "text"),
            ('{"b":1,"a":{"d":1e3,"c":2},"b":3}', {"a": {"c": 2, "d": 1000.0}, "b": 3}),
        ]
        bridge = self.with_bridge()
        status, out, err = self.host(b"".join(frame(body) for body, _ in cases) + b"\x01\x00")
        self.assertEqual((status, out, err), (0, b"", ""))
        bridge.close()
        lines = bridge.received.decode().split("\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual(lines[:-1], [json.dumps(v, separators=(",", ":"), sort_keys=True) for _, v in cases])
        # Digits and ordering exactly as the bridge needs them.
        self.assertEqual(lines[0], '{"kind":"hello","nonce":"n1","origin":"%s"}' % ORIGIN)
        self.assertEqual(lines[6], '{"a":{"c":2,"d":1000.0},"b":3}')

    def test_origin_is_passed_as_given_with_or_without_its_slash(self):
        bridge = self.with_bridge()
        status, _, _ = self.host(frame('{"kind":"hello"}'), args=[ORIGIN + "/"])
        self.assertEqual(status, 0)
        bridge.close()
        self.assertEqual(bridge.received, ('{"kind":"hello","origin":"%s/"}\n' % ORIGIN).encode())

    def test_bridge_lines_become_frames(self):
        lines = b'{"kind":"paired"}\n\nabc\r\n' + b"x" * 1_000_000 + b"\nlast"
        self.with_bridge(lines)
        status, out, err = self.host()
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(frames_of(out), [b'{"kind":"paired"}', b"", b"abc", b"x" * 1_000_000, b"last"])

    def test_an_oversized_bridge_line_ends_the_host_while_its_input_is_open(self):
        """The browser cannot take the line: the host ends at once instead of
        relaying on, so the bridge sees its extension go."""
        self.with_bridge(b"ok\n" + b"x" * 1_000_001 + b"\nlater\n")
        env = processes.with_run_mark({"PATH": os.environ.get("PATH", "/usr/bin"), "TMPDIR": self.tmp.name})
        proc = processes.start(
            [HOST, ORIGIN], 60, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env
        )
        self.addCleanup(processes.stop, proc, 0)
        self.addCleanup(proc.stdin.close)
        # Standard input stays open: only the failed line ends the host. It
        # may end before this frame reaches it, the bridge being quicker.
        with contextlib.suppress(BrokenPipeError):
            os.write(proc.stdin.fileno(), frame('{"after":true}'))
        self.assertEqual(proc.wait(timeout=30), 1)
        self.assertEqual(proc.stderr.read().decode(), PREFIX + "response too large\n")
        self.assertEqual(frames_of(proc.stdout.read()), [b"ok"])

    def test_frame_limits(self):
        largest = '"' + "a" * (8 * 1024 * 1024 - 2) + '"'
        cases = [
            ("largest frame", frame(largest), 0, None),
            ("zero length", struct.pack("=I", 0), 1, "message size out of range"),
            ("one byte too long", struct.pack("=I", 8 * 1024 * 1024 + 1), 1, "message size out of range"),
            ("input ends in the length", b"\x05\x00\x00", 0, None),
            ("input ends in the body", struct.pack("=I", 10) + b"{}", 1, "failed to fill whole buffer"),
        ]
        for name, stdin, expected_status, text in cases:
            with self.subTest(name):
                bridge = self.with_bridge()
                result = self.host(stdin)
                if text:
                    self.assert_failed(result, text)
                else:
                    self.assertEqual(result, (expected_status, b"", ""))
                bridge.close()
                self.bridge = None

    def test_a_body_that_is_not_json_fails_with_the_reader_text(self):
        deepest = "[" * 4096 + "]" * 4096
        cases = [
            ("{", "incomplete JSON at byte 1"),
            # A number the host cannot represent is malformed, not null.
            ("1e400", "exponent overflow at byte 5"),
            ('{"n":-1E999}', "exponent overflow at byte 11"),
            ("[" + deepest + "]", "too deep at byte 4096"),
        ]
        for body, text in cases:
            with self.subTest(body=body[:20]):
                bridge = self.with_bridge()
                self.assert_failed(self.host(frame(body)), text)
                bridge.close()
                self.bridge = None

    def test_numbers_and_nesting_at_the_reader_limits_pass(self):
        deepest = "[" * 4096 + "]" * 4096
        bridge = self.with_bridge()
        status, out, err = self.host(frame("1.7976931348623157e308") + frame("1e-400") + frame(deepest))
        self.assertEqual((status, out, err), (0, b"", ""))
        bridge.close()
        self.assertEqual(bridge.received.decode(), "1.7976931348623157e+308\n0.0\n" + deepest + "\n")

    def test_start_up_failures(self):
        cases = [
            ("port missing", '{"other":1}', [ORIGIN], "missing bridge port"),
            ("port negative", '{"port":-1}', [ORIGIN], "missing bridge port"),
            ("port with fraction", '{"port":8080.0}', [ORIGIN], "missing bridge port"),
            ("port with exponent", '{"port":8.08e3}', [ORIGIN], "missing bridge port"),
            (
                "port too large for any number",
                '{"port":40E0505}',
                [ORIGIN],
                "[json.exception.out_of_range.406] number overflow parsing '40E0505'",
            ),
            ("port as text", '{"port":"8080"}', [ORIGIN], "missing bridge port"),
            ("not an object", "[8080]", [ORIGIN], "missing bridge port"),
            ("no origin", '{"port":1}', [], "invalid extension origin"),
            (
                "other origin",
                '{"port":1}',
                ["chrome-extension://abcdefghijklmnopabcdefghijklmnop"],
                "invalid extension origin",
            ),
            ("origin in upper case", '{"port":1}', [ORIGIN.upper()], "invalid extension origin"),
        ]
        for name, content, args, text in cases:
            with self.subTest(name):
                self.discovery(content)
                self.assert_failed(self.host(args=args), text)

    def test_file_errors_come_before_the_origin(self):
        self.assert_failed(self.host(args=["wrong"]), "No such file or directory")
        self.discovery("{")
        status, _, err = self.host(args=["wrong"])
        self.assertEqual(status, 1)
        self.assertTrue(err.startswith(PREFIX + "[json.exception.parse_error"), err)

    def test_only_a_small_regular_file_is_read_as_the_discovery_file(self):
        path = os.path.join(self.tmp.name, "ostrelin-automation-bridge.json")
        cases = [
            ("a pipe nobody writes", lambda: os.mkfifo(path), "discovery file is not a regular file"),
            (
                "a link to an endless device",
                lambda: os.symlink("/dev/zero", path),
                "discovery file is not a regular file",
            ),
            (
                "a link to a good file",
                lambda: (
                    self.discovery('{"port":1}'),
                    os.rename(path, path + ".real"),
                    os.symlink(path + ".real", path),
                ),
                "discovery file is not a regular file",
            ),
            ("a folder", lambda: os.mkdir(path), "discovery file is not a regular file"),
            ("4 KiB", lambda: self.discovery('{"port":1}' + " " * 4086), "Connection refused"),
            ("beyond 4 KiB", lambda: self.discovery('{"port":1}' + " " * 4087), "discovery file is too large"),
        ]
        for name, make, text in cases:
            with self.subTest(name):
                make()
                self.assert_failed(self.host(), text)
                if os.path.isdir(path) and not os.path.islink(path):
                    os.rmdir(path)
                else:
                    os.remove(path)

    def test_a_refused_connection_reports_the_system_text(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.discovery(json.dumps({"port": port}))
        self.assert_failed(self.host(), "Connection refused")

    def test_a_listener_of_another_user_receives_nothing(self):
        """Also one that completes a connection's handshake only once bytes
        arrive: until then the kernel lists the connection as user 0's, which
        a host run as root would take for its own."""
        if os.geteuid() != 0:
            self.skipTest("playing another user needs root")
        cases = [
            ("plain listener", ""),
            ("listener waiting for bytes", "s.setsockopt(6, socket.TCP_DEFER_ACCEPT, 30)\n"),
        ]
        for name, option in cases:
            with self.subTest(name):
                # Another local user listens on the port the discovery file
                # names (the desktop program has ended and left it free): it
                # prints its port, then how many bytes it received until the
                # host closed.
                listener = processes.start(
                    [
                        "setpriv",
                        "--reuid=4242",
                        "--regid=4242",
                        "--clear-groups",
                        "/usr/bin/python3",
                        "-c",
                        "import socket\n"
                        "s = socket.socket(); s.bind(('127.0.0.1', 0))\n" + option + "s.listen(1)\n"
                        "print(s.getsockname()[1], flush=True)\n"
                        "s.settimeout(20); c, _ = s.accept(); c.settimeout(20); n = 0\n"
                        "while (chunk := c.recv(65536)): n += len(chunk)\n"
                        "print(n, flush=True)\n",
                    ],
                    30,
                    stdout=subprocess.PIPE,
                    text=True,
                )
                self.addCleanup(processes.stop, listener, 0)
                port = int(listener.stdout.readline())
                self.discovery(json.dumps({"port": port}))
                status, out, err = self.host(frame('{"kind":"hello","nonce":"n1"}'))
                self.assertEqual((status, out), (1, b""))
                self.assertEqual(err, PREFIX + f"the bridge port {port} is held by another user (uid 4242)\n")
                self.assertEqual(listener.stdout.readline().strip(), "0")

    def test_port_keeps_its_low_sixteen_bits(self):
        try:
            bridge = self.with_bridge(port=4464)
        except OSError:
            self.skipTest("port 4464 is in use")
        self.discovery('{"port":70000}')
        status, _, _ = self.host(frame("1"))
        self.assertEqual(status, 0)
        bridge.close()
        self.assertEqual(bridge.received, b"1\n")

    def test_empty_input_ends_cleanly_once_the_bridge_closes(self):
        bridge = self.with_bridge()
        self.assertEqual(self.host(), (0, b"", ""))
        self.assertTrue(bridge.connected.is_set())


if __name__ == "__main__":
    unittest.main()
