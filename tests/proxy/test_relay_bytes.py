#!/usr/bin/env python3
"""Bulk bytes through the gateway and each real upstream (tinyproxy, stunnel4
in front of it, microsocks): several megabytes each way, in a tunnel and in a
plain request, with the digest of what arrived checked at the far end. Any
fast path of the relay must deliver every byte, in order, and pass on the end
of each direction."""
import hashlib
import os
import socket
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from upstreams import Gateway, Upstreams  # noqa: E402

GATEWAY = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-proxy-gateway"
BODY = 6 * 1024 * 1024 + 12345  # not a multiple of any buffer size
TIMEOUT = 60


def pattern(seed, size):
    """Bytes that differ at every offset, so a lost, doubled or moved block shows."""
    out = bytearray()
    block = hashlib.sha256(seed).digest()
    while len(out) < size:
        block = hashlib.sha256(block).digest()
        out += block * 64
    return bytes(out[:size])


def recv_until(sock, marker):
    data = b""
    while marker not in data:
        part = sock.recv(65536)
        if not part:
            raise ConnectionError(f"closed before {marker!r}: {data[:80]!r}")
        data += part
    return data


def recv_all(sock, first=b""):
    """The digest and size of `first` and everything after it until the end."""
    digest, size = hashlib.sha256(first), len(first)
    while True:
        part = sock.recv(1 << 20)
        if not part:
            return digest.hexdigest(), size
        digest.update(part)
        size += len(part)


class FarEnd:
    """A loopback server for both modes. A raw connection announces its length
    in 8 bytes and is echoed back chunk by chunk while it is read; after that
    many bytes the server records their digest and size and closes (SOCKS5 and
    HTTP proxies need not pass on a half-close, so the far end ends first). An HTTP POST (one request per
    connection) is read whole by its Content-Length; the answer carries the
    received digest in a header and `answer` as its body."""

    def __init__(self, answer):
        self.answer = answer
        self.received = []  # (sha256 hex, size) per connection, in order of their ends
        self.lock = threading.Lock()
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _record(self, digest, size):
        with self.lock:
            self.received.append((digest.hexdigest(), size))

    def _serve(self, conn):
        with conn:
            conn.settimeout(TIMEOUT)
            first = conn.recv(65536)
            if first.startswith(b"POST "):
                return self._serve_post(conn, first)
            while len(first) < 8:
                first += conn.recv(8 - len(first))
            length = int.from_bytes(first[:8], "big")
            digest, size, part = hashlib.sha256(), 0, first[8:]
            while part:
                digest.update(part)
                size += len(part)
                conn.sendall(part)
                part = conn.recv(min(1 << 20, length - size)) if size < length else b""
            self._record(digest, size)

    def _serve_post(self, conn, data):
        while b"\r\n\r\n" not in data:
            data += conn.recv(65536)
        head, body = data.split(b"\r\n\r\n", 1)
        length = next(
            int(line.split(b":", 1)[1]) for line in head.split(b"\r\n") if line.lower().startswith(b"content-length:")
        )
        digest = hashlib.sha256(body)
        size = len(body)
        while size < length:
            part = conn.recv(min(1 << 20, length - size))
            if not part:
                break
            digest.update(part)
            size += len(part)
        self._record(digest, size)
        conn.sendall(
            f"HTTP/1.1 200 OK\r\nContent-Length: {len(self.answer)}\r\nX-Received: {digest.hexdigest()}"
            f"\r\n\r\n".encode() + self.answer
        )

    def close(self):
        self.sock.close()


class RelayBytesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.upstreams = Upstreams()
        cls.upload = pattern(b"upload", BODY)
        cls.answer = pattern(b"answer", BODY)
        cls.far = FarEnd(cls.answer)
        cls.check = FarEnd(b"")  # the preflight's tunnel, kept apart from the far end's records

    @classmethod
    def tearDownClass(cls):
        cls.far.close()
        cls.check.close()
        cls.upstreams.close()

    def gateway(self, kind):
        gw = Gateway(GATEWAY, self.upstreams.connection(kind), self.check.port, env=self.upstreams.env)
        self.addCleanup(gw.close)
        self.assertIsNotNone(gw.url, gw.error)
        return gw

    def last_received(self):
        with self.far.lock:
            return self.far.received[-1]

    def test_tunnel_carries_both_directions_at_once(self):
        expected = (hashlib.sha256(self.upload).hexdigest(), len(self.upload))
        for kind in Upstreams.KINDS:
            with self.subTest(kind=kind):
                gw = self.gateway(kind)
                with socket.create_connection(("127.0.0.1", gw.port), timeout=TIMEOUT) as sock:
                    target = f"127.0.0.1:{self.far.port}"
                    sock.sendall(f"CONNECT {target} HTTP/1.1\r\nHost: {target}\r\n\r\n".encode())
                    head, rest = recv_until(sock, b"\r\n\r\n").split(b"\r\n\r\n", 1)
                    self.assertIn(b" 200 ", head.split(b"\r\n")[0])
                    self.assertEqual(rest, b"")

                    payload = len(self.upload).to_bytes(8, "big") + self.upload
                    sender = threading.Thread(target=sock.sendall, args=(payload,))
                    sender.start()
                    echoed = recv_all(sock)
                    sender.join(TIMEOUT)
                self.assertEqual(self.last_received(), expected)
                self.assertEqual(echoed, expected)

    def test_plain_request_carries_its_body_and_answer(self):
        sent_digest = hashlib.sha256(self.upload).hexdigest()
        for kind in Upstreams.KINDS:
            with self.subTest(kind=kind):
                gw = self.gateway(kind)
                with socket.create_connection(("127.0.0.1", gw.port), timeout=TIMEOUT) as sock:
                    target = f"127.0.0.1:{self.far.port}"
                    sock.sendall(
                        f"POST http://{target}/digest HTTP/1.1\r\nHost: {target}\r\n"
                        f"Content-Length: {len(self.upload)}\r\n\r\n".encode() + self.upload
                    )
                    head, first = recv_until(sock, b"\r\n\r\n").split(b"\r\n\r\n", 1)
                    answered = recv_all(sock, first)
                self.assertEqual(self.last_received(), (sent_digest, len(self.upload)))
                self.assertIn(f"X-Received: {sent_digest}".encode(), head)
                self.assertIn(b"Connection: close", head)
                self.assertEqual(answered, (hashlib.sha256(self.answer).hexdigest(), len(self.answer)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
