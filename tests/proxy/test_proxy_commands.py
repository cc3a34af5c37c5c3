#!/usr/bin/env python3
"""The commands "test_local_proxy" and "lookup_proxy_exit" through the harness,
with real upstreams on loopback and an HTTPS stand-in for the IP-geolocation
services."""
import http.server
import json
import os
import ssl
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "processes"))
from harness_client import Harness  # noqa: E402
from waiting import wait_until  # noqa: E402
from upstreams import Origin, Upstreams  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
UNAVAILABLE = "PROXY_UNAVAILABLE"


def unavailable(message):
    return ("err", {"code": UNAVAILABLE, "message": "proxy is unavailable: " + message})


class LookupStandIn:
    """HTTPS answers for the four lookup paths: an object, an array, 503 and HTML."""

    ANSWERS = {
        "/json/": (200, "application/json", json.dumps({"ip": "203.0.113.7", "country_code": "NL"})),
        "/": (200, "application/json", json.dumps(["203.0.113.7", 1])),
        "/geoip": (503, "application/json", json.dumps({"error": "busy"})),
        "/v1/ip/geo.json": (200, "text/html", "<html>not json</html>"),
    }

    def __init__(self, cert, key):
        self.agents = []
        stand_in = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                stand_in.agents.append(self.headers.get("User-Agent"))
                status, kind, body = stand_in.ANSWERS.get(self.path, (404, "text/plain", "no"))
                data = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.origin = f"https://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def listening_ports(pid):
    """Ports of the TCP sockets in LISTEN state that process `pid` holds."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    ports = set()
    with open("/proc/net/tcp") as table:
        for row in list(table)[1:]:
            fields = row.split()
            if fields[3] == "0A" and fields[9] in inodes:
                ports.add(int(fields[1].split(":")[1], 16))
    return ports


class ProxyCommandsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.upstreams = Upstreams()
        cls.check = Origin("127.0.0.1", "check-host")
        folder = cls.upstreams.dir.name
        cls.lookup = LookupStandIn(os.path.join(folder, "server.crt"), os.path.join(folder, "server.key"))
        env = {
            "SSL_CERT_FILE": cls.upstreams.trust,
            "OSTRELIN_TEST_CHECK_PORT": str(cls.check.port),
            "OSTRELIN_TEST_LOOKUP_ORIGIN": cls.lookup.origin,
        }
        cls.harness = Harness(HARNESS, env=env)
        # One answer means start-up (and whatever it listens on) is complete.
        assert cls.harness.call("health")[0] == "ok"

    @classmethod
    def tearDownClass(cls):
        cls.harness.close()
        cls.lookup.close()
        cls.check.close()
        cls.upstreams.close()

    def connection(self, kind="http", **changes):
        record = self.upstreams.connection(kind)
        record.update(changes)
        return record

    def test_refusals_before_any_connection(self):
        cases = [
            ({"mode": "direct"}, "account is not using a proxy"),
            (self.connection(proxy_type="HTTP"), "unsupported proxy type"),
            (self.connection(proxy_type="Socks5"), "unsupported proxy type"),
            (self.connection(host="   "), "proxy host or port is missing"),
            (self.connection(port=0), "proxy host or port is missing"),
            (self.connection(password=None), "proxy username and password must be provided together"),
        ]
        for connection, message in cases:
            with self.subTest(message=message, connection=connection):
                self.assertEqual(
                    self.harness.call("test_local_proxy", {"connection": connection}), unavailable(message)
                )

    def test_local_proxy_passes_through_each_upstream_and_leaves_nothing_listening(self):
        before = listening_ports(self.harness.proc.pid)
        for kind in Upstreams.KINDS:
            with self.subTest(kind=kind):
                self.assertEqual(
                    self.harness.call("test_local_proxy", {"connection": self.connection(kind)}), ("ok", None)
                )
        self.assertEqual(
            self.harness.call("test_local_proxy", {"connection": self.connection("socks5", password="wrong")}),
            unavailable("SOCKS5 username or password was rejected"),
        )
        wait_until(lambda: listening_ports(self.harness.proc.pid) == before, 5, "no gateway port listening")

    def test_lookup_answers_and_failures(self):
        origin = self.lookup.origin
        cases = [
            ("http", origin + "/json/", ("ok", {"country_code": "NL", "ip": "203.0.113.7"})),
            ("socks5", origin + "/", ("ok", ["203.0.113.7", 1])),
            ("https", origin + "/json/", ("ok", {"country_code": "NL", "ip": "203.0.113.7"})),
        ]
        for kind, provider, expected in cases:
            with self.subTest(kind=kind, provider=provider):
                self.lookup.agents.clear()
                outcome = self.harness.call(
                    "lookup_proxy_exit", {"connection": self.connection(kind), "provider": provider}
                )
                self.assertEqual(outcome, expected)
                self.assertEqual(self.lookup.agents, ["Ostrelin-IP-Detection/1.0"])

        for provider in (origin + "/geoip", origin + "/v1/ip/geo.json"):
            with self.subTest(provider=provider):
                tag, error = self.harness.call(
                    "lookup_proxy_exit", {"connection": self.connection(), "provider": provider}
                )
                self.assertEqual((tag, error["code"]), ("err", UNAVAILABLE))
                self.assertTrue(error["message"].startswith("proxy is unavailable: "), error)

        self.lookup.agents.clear()
        for provider in (
            origin + "/json",
            origin + "/JSON/",
            origin.replace("https", "http") + "/json/",
            origin + "/json//",
        ):
            for connection in ({"mode": "direct"}, self.connection()):
                with self.subTest(provider=provider, connection=connection["mode"]):
                    self.assertEqual(
                        self.harness.call("lookup_proxy_exit", {"connection": connection, "provider": provider}),
                        unavailable("unsupported IP lookup provider"),
                    )
        self.assertEqual(self.lookup.agents, [])
        self.assertEqual(
            self.harness.call("lookup_proxy_exit", {"connection": {"mode": "direct"}, "provider": origin + "/json/"}),
            unavailable("account is not using a proxy"),
        )
        self.assertEqual(
            self.harness.call(
                "lookup_proxy_exit", {"connection": self.connection(password="wrong"), "provider": origin + "/json/"}
            ),
            unavailable("proxy authentication or CONNECT check failed"),
        )

    def test_lookup_answers_too_deep_or_too_large_are_refused(self):
        # An answer nested at the one nesting limit comes back whole; one level
        # more, or more than a mebibyte, is refused as not JSON.
        sys.setrecursionlimit(max(sys.getrecursionlimit(), 10000))  # to read the deep answer here
        expected_deep = []
        for _ in range(4095):
            expected_deep = [expected_deep]
        cases = [
            ("at the limit", "[" * 4096 + "]" * 4096, ("ok", expected_deep)),
            ("past the limit", "[" * 4097 + "]" * 4097, unavailable("error decoding response body: expected JSON")),
            ("above a mebibyte", '"' + "a" * (1 << 20) + '"', None),
        ]
        for name, body, expected in cases:
            with self.subTest(name):
                self.lookup.ANSWERS = dict(LookupStandIn.ANSWERS, **{"/": (200, "application/json", body)})
                self.addCleanup(setattr, self.lookup, "ANSWERS", LookupStandIn.ANSWERS)
                outcome = self.harness.call(
                    "lookup_proxy_exit", {"connection": self.connection(), "provider": self.lookup.origin + "/"}
                )
                if expected:
                    self.assertEqual(outcome, expected)
                else:
                    self.assertEqual((outcome[0], outcome[1]["code"]), ("err", UNAVAILABLE))
                self.assertEqual(
                    self.harness.call(
                        "lookup_proxy_exit",
                        {"connection": self.connection(), "provider": self.lookup.origin + "/json/"},
                    ),
                    ("ok", {"country_code": "NL", "ip": "203.0.113.7"}),
                    "still answers",
                )


if __name__ == "__main__":
    unittest.main(verbosity=2)
