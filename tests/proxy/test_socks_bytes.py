#!/usr/bin/env python3
"""The gateway's SOCKS5 exchange byte by byte against a scripted SOCKS5 server:
the refusals of each step, the length limits, the address types and the
request the destination receives."""
import os
import socket
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_socks import FakeSocks  # noqa: E402
from upstreams import Gateway  # noqa: E402
from waiting import wait_until  # noqa: E402  (on the path through upstreams)

GATEWAY = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-proxy-gateway"
CHECK_PORT = 443
BAD_GATEWAY = b"HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"
ESTABLISHED = b"HTTP/1.1 200 Connection Established\r\n\r\n"


def connection(port, username="u", password="p"):
    return {
        "mode": "proxy",
        "profile_id": "p",
        "revision": 1,
        "proxy_type": "socks5",
        "host": "127.0.0.1",
        "port": port,
        "username": username,
        "password": password,
    }


class SocksBytesTest(unittest.TestCase):
    def fake(self, **script):
        fake = FakeSocks(**script)
        self.addCleanup(fake.close)
        return fake

    def start(self, fake, **credentials):
        gw = Gateway(GATEWAY, connection(fake.port, **credentials), CHECK_PORT)
        self.addCleanup(gw.close)
        return gw

    def test_preflight_refusals_and_limits(self):
        check_request = b"\x05\x01\x00\x01\x7f\x00\x00\x01" + struct.pack(">H", CHECK_PORT)
        cases = [
            ({"method_reply": b"\x05\xff"}, {}, "SOCKS5 authentication method was rejected"),
            ({"auth_reply": b"\x01\x01"}, {}, "SOCKS5 username or password was rejected"),
            ({"connect_reply": b"\x05\x05\x00\x01" + bytes(6)}, {}, "SOCKS5 connection failed with code 5"),
            ({"connect_reply": b"\x04\x00\x00\x01" + bytes(6)}, {}, "SOCKS5 connection failed with code 0"),
            ({"connect_reply": b"\x05\x00\x00\x09" + bytes(6)}, {}, "SOCKS5 returned an invalid address type"),
            ({}, {"username": "x" * 256}, "SOCKS5 credentials are too long"),
            ({}, {"password": "x" * 256}, "SOCKS5 credentials are too long"),
            ({"connect_reply": b"\x05\x00\x00\x03\x04host\x01\xbb"}, {}, None),
            ({"connect_reply": b"\x05\x00\x00\x04" + bytes(18)}, {}, None),
            ({}, {"username": "x" * 255}, None),
            ({}, {"username": "", "password": ""}, None),
            ({}, {"username": None, "password": None}, None),
        ]
        for script, credentials, error in cases:
            with self.subTest(
                script=script, error=error, credentials={k: len(v or "") for k, v in credentials.items()}
            ):
                fake = self.fake(**script)
                gw = self.start(fake, **credentials)
                self.assertEqual(gw.error, "proxy is unavailable: " + error if error else None)
                session = fake.sessions[0]
                user = credentials.get("username", "u")
                password = credentials.get("password", "p")
                self.assertEqual(session["greeting"], bytes([5, 1, 0 if user is None else 2]))
                if error == "SOCKS5 credentials are too long":
                    self.assertNotIn("auth", session)  # refused before sending
                elif user is not None and error != "SOCKS5 authentication method was rejected":
                    self.assertEqual(
                        session["auth"],
                        bytes([1, len(user)]) + user.encode() + bytes([len(password)]) + password.encode(),
                    )
                if error is None:
                    self.assertEqual(session["connect"], check_request)

    def test_destinations_and_replies(self):
        long_name = "h" * 256
        cases = [
            (
                b"CONNECT [2001:db8::1]:8443 HTTP/1.1\r\n\r\n",
                b"\x05\x01\x00\x04" + socket.inet_pton(socket.AF_INET6, "2001:db8::1") + struct.pack(">H", 8443),
                ESTABLISHED,
                b"",
            ),
            (
                b"connect h.example HTTP/1.1\r\n\r\nearly bytes",
                b"\x05\x01\x00\x03\x09h.example" + struct.pack(">H", 443),
                ESTABLISHED,
                b"early bytes",
            ),
            (
                b"CONNECT h.example:80 HTTP/1.1\r\n\r\n",
                b"\x05\x01\x00\x03\x09h.example" + struct.pack(">H", 80),
                ESTABLISHED,
                b"",
            ),
            (
                b"GET http://h.example:8080/a/b?x=1#frag HTTP/1.1\r\nHost: h.example:8080\r\n"
                b"Proxy-Connection: keep-alive\r\n\r\n",
                b"\x05\x01\x00\x03\x09h.example" + struct.pack(">H", 8080),
                None,
                b"GET /a/b?x=1 HTTP/1.1\r\nHost: h.example:8080\r\nConnection: close\r\n\r\n",
            ),
            (
                b"GET http://10.1.2.3 HTTP/1.0\r\n\r\n",
                b"\x05\x01\x00\x01\x0a\x01\x02\x03" + struct.pack(">H", 80),
                None,
                b"GET / HTTP/1.0\r\nConnection: close\r\n\r\n",
            ),
            (f"CONNECT {long_name}:443 HTTP/1.1\r\n\r\n".encode(), None, BAD_GATEWAY, None),
            (b"GET /origin-form HTTP/1.1\r\nHost: h\r\n\r\n", None, BAD_GATEWAY, None),
            (b"GET http://h/ HTTP/1.1\r\nX: \xff\r\n\r\n", None, BAD_GATEWAY, None),
        ]
        for request, connect, answer, forwarded in cases:
            with self.subTest(request=request[:60]):
                fake = self.fake()
                gw = self.start(fake)
                self.assertIsNone(gw.error)
                with socket.create_connection(("127.0.0.1", gw.port), timeout=10) as sock:
                    sock.sendall(request)
                    if connect is None:
                        sock.settimeout(10)
                        self.assertEqual(sock.recv(4096), answer)
                        # Nothing but the preflight asked the proxy for a destination.
                        self.assertEqual([s for s in fake.sessions[1:] if "connect" in s], [])
                        continue
                    wait_until(
                        lambda: len(fake.sessions) == 2
                        and fake.sessions[1].get("after", b"") == forwarded
                        and "connect" in fake.sessions[1],
                        10,
                        "the second session's bytes",
                    )
                    self.assertEqual(fake.sessions[1]["connect"], connect)
                    if answer is not None:
                        sock.settimeout(10)
                        self.assertEqual(sock.recv(4096), answer)


if __name__ == "__main__":
    unittest.main(verbosity=2)
