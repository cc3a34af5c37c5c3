#!/usr/bin/env python3
"""The local proxy gateway against real upstreams on loopback: tinyproxy with
Basic credentials, stunnel4 in front of it, microsocks with user and password;
curl and headless Chromium as the browser side."""
import contextlib
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "processes"))
import processes  # noqa: E402
from waiting import wait_until  # noqa: E402
from flood_client import CONNECT_AND_CLOSE  # noqa: E402
from upstreams import EchoServer, Gateway, Origin, SilentServer, Upstreams, free_port  # noqa: E402
from tls_sites import H2Site, TlsSite, read_answer, tls_through  # noqa: E402

GATEWAY = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-proxy-gateway"
CHROMIUM = "/usr/bin/chromium"
ESTABLISHED = b"HTTP/1.1 200 Connection Established\r\n\r\n"
BAD_REQUEST = b"HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"
BAD_GATEWAY = b"HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"
UNAVAILABLE = b"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"
CONTINUE = b"HTTP/1.1 100 Continue\r\n\r\n"
# Seconds a tunnel holding no request the gateway can tell of must be quiet
# before it gives its place up at the ceiling.
SETTLED = 5
# The quiet after which a tunnel whose records cannot tell whether its request
# was answered gives way, shortened from the gateway's own.
UNTOLD_QUIET_MS = 8000


def curl(proxy, *args, max_time=10, timeout=20):
    out = subprocess.run(
        ["curl", "-sS", "--max-time", str(max_time), "-x", proxy, *args],
        capture_output=True,
        text=True,
        timeout=timeout,
    )
    return out.returncode, out.stdout, out.stderr


def idle_ms(sock):
    """Milliseconds since the socket last sent or received data, as the kernel counts them."""
    info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 104)
    last_data_sent, _, last_data_recv = struct.unpack_from("=3I", info, 44)
    return min(last_data_sent, last_data_recv)


def closed_by_peer(sock):
    """True once the other end has closed. What came before is read and
    dropped, below any TLS (the socket is not read from otherwise)."""
    sock.settimeout(0)
    try:
        while socket.socket.recv(sock, 65536):
            pass
        return True
    except BlockingIOError:
        return False
    except ConnectionResetError:
        return True


def read_exactly(sock, size, timeout):
    """`size` bytes from `sock`, each read within `timeout` seconds (fewer when it closes)."""
    sock.settimeout(timeout)
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            break
        data += chunk
    return data


def tunnel_through(gateway_port, port):
    """A connection to the gateway tunnelled to 127.0.0.1:`port`, told that
    the tunnel is open (by the gateway, or by an HTTP upstream in its own
    words); nothing after that answer's head is read."""
    sock = socket.create_connection(("127.0.0.1", gateway_port), timeout=10)
    sock.sendall(f"CONNECT 127.0.0.1:{port} HTTP/1.1\r\n\r\n".encode())
    head = b""
    while not head.endswith(b"\r\n\r\n") and (part := sock.recv(1)):
        head += part
    if b" 200 " not in head.split(b"\r\n")[0]:
        sock.close()
        raise AssertionError(f"the tunnel was not opened: {head!r}")
    return sock


def kept_https(tunnel, ca, size):
    """TLS 1.3 over `tunnel` to a `TlsSite`, whose answer to a request for
    `size` bytes has come whole; the connection is kept."""
    tls = tls_through(tunnel, ca, "1.3")
    tls.sendall(f"GET /big/{size} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
    if read_answer(tls)[1] != b"x" * size:
        raise AssertionError("the answer is not the one asked for")
    return tls


def exchange(port, request):
    """Sends `request` to the gateway at `port` on a new connection and reads until it closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
        sock.sendall(request)
        return read_until_closed(sock)


def read_until_closed(sock, timeout=10):
    sock.settimeout(timeout)
    data = b""
    while True:
        try:
            chunk = sock.recv(65536)
        except ConnectionResetError:
            break
        if not chunk:
            break
        data += chunk
    return data


class ReplyingServer(SilentServer):
    """Answers each connection's first head with the bytes given and closes it."""

    def __init__(self, reply):
        self.reply = reply
        super().__init__()

    def serve(self, conn):
        threading.Thread(target=self._reply, args=(conn,), daemon=True).start()

    def _reply(self, conn):
        with contextlib.suppress(OSError), conn:
            conn.settimeout(10)
            head = b""
            while b"\r\n\r\n" not in head and (part := conn.recv(4096)):
                head += part
            self.before_reply(conn)
            conn.sendall(self.reply)

    def before_reply(self, conn):
        """What is done between the head and the answer: nothing."""


class HeldSite(ReplyingServer):
    """A site that holds each request it has read unanswered until `release`."""

    def __init__(self):
        self.waiting = []
        self.released = threading.Event()
        super().__init__(b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nheld")

    def before_reply(self, conn):
        released = self.released
        self.waiting.append(conn)
        released.wait(30)

    def release(self):
        """Answers every request held so far; later ones are held again."""
        released, self.released = self.released, threading.Event()
        released.set()


class ClosingSite(SilentServer):
    """A site that reads each request up to `marker` and then closes without an
    answer, in the way `how` names: "fin" (an orderly close), "rst" (a reset)
    or "half a head" (the start of an answer head, then an orderly close); "100,
    fin" and "100, rst" send an interim "100 Continue" first."""

    def __init__(self, how, marker):
        self.how, self.marker = how, marker
        super().__init__()

    def serve(self, conn):
        threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        with contextlib.suppress(OSError):
            conn.settimeout(10)
            self.close_unanswered(conn, self.read_until(conn, b"", self.marker))

    @staticmethod
    def read_until(conn, received, marker):
        while marker not in received and (part := conn.recv(65536)):
            received += part
        return received

    def close_unanswered(self, conn, received):
        self.read_until(conn, received, self.marker)
        if self.how.startswith("100, "):
            conn.sendall(CONTINUE)
        if self.how.endswith("rst"):
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        elif self.how == "half a head":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Le")
        conn.close()


class ClosingProxy(ClosingSite):
    """An HTTP proxy that grants the gateway's check tunnel and closes every
    plain request as ClosingSite does."""

    def _serve(self, conn):
        with contextlib.suppress(OSError):
            conn.settimeout(10)
            head = self.read_until(conn, b"", b"\r\n\r\n")
            if head.startswith(b"CONNECT "):
                conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                return  # closed as this returns: the check needs the tunnel granted, not kept
            self.close_unanswered(conn, head)


class RecordingSite(SilentServer):
    """A site that never answers and keeps, per connection, every byte it
    received and whether that connection has ended."""

    def __init__(self):
        self.received = []  # [bytes so far, ended]
        super().__init__()

    def serve(self, conn):
        record = [b"", False]
        self.received.append(record)
        threading.Thread(target=self._record, args=(conn, record), daemon=True).start()

    @staticmethod
    def _record(conn, record):
        with contextlib.suppress(OSError):
            conn.settimeout(30)
            while part := conn.recv(65536):
                record[0] += part
        record[1] = True


class UnacceptingSite:
    """A site whose queue of connections is full: a connection to it is never
    made (the system leaves its SYN unanswered)."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(0)
        self.port = self.sock.getsockname()[1]
        self.filler = socket.create_connection(("127.0.0.1", self.port), timeout=10)

    def close(self):
        self.filler.close()
        self.sock.close()


class GatewayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.upstreams = Upstreams()
        cls.a = Origin("127.0.0.1", "origin-a")
        cls.b = Origin("127.0.0.2", "origin-b")

    @classmethod
    def tearDownClass(cls):
        cls.a.close()
        cls.b.close()
        cls.upstreams.close()

    def gateway(self, connection, env=None, places=None, untold_quiet_ms=None):
        gw = Gateway(
            GATEWAY,
            connection,
            self.a.port,
            env=env or self.upstreams.env,
            open_connections=places,
            untold_quiet_ms=untold_quiet_ms,
        )
        self.addCleanup(gw.close)
        return gw

    def started(self, kind, places=None, untold_quiet_ms=None):
        """A started gateway through a `kind` upstream; with `places`, it holds that many browser connections."""
        gw = self.gateway(self.upstreams.connection(kind), places=places, untold_quiet_ms=untold_quiet_ms)
        self.assertIsNotNone(gw.url, gw.error)
        return gw

    def test_curl_reaches_origins_over_connect_and_absolute_form(self):
        for kind in Upstreams.KINDS:
            with self.subTest(kind=kind):
                gw = self.started(kind)
                code, out, err = curl(gw.url, "--proxytunnel", self.a.url("/tunnel"))
                self.assertEqual((code, out), (0, "<html><body><p id=answer>origin-a /tunnel</p></body></html>"), err)

                # Two hosts, one curl session that would keep the connection alive.
                self.a.requests.clear()
                self.b.requests.clear()
                code, out, err = curl(gw.url, self.a.url(f"/one-{kind}"), self.b.url(f"/two-{kind}"))
                self.assertEqual(code, 0, err)
                self.assertIn(f"origin-a /one-{kind}", out)
                self.assertIn(f"origin-b /two-{kind}", out)
                self.assertEqual([r[1] for r in self.a.requests], [f"/one-{kind}"])
                self.assertEqual([r[1] for r in self.b.requests], [f"/two-{kind}"])
                for _, _, headers in self.a.requests + self.b.requests:
                    self.assertNotIn("Proxy-Authorization", headers)

                code, out, err = curl(gw.url, "--data-binary", "hello body", self.b.url("/post"))
                self.assertEqual((code, out), (0, "origin-b got 10 bytes"), err)

    def test_each_plain_request_travels_alone_to_its_own_host(self):
        # A browser that writes a second request on the same connection must
        # never have it delivered to the first request's host or unauthorised.
        for kind in Upstreams.KINDS:
            with self.subTest(kind=kind):
                gw = self.started(kind)
                self.a.requests.clear()
                self.b.requests.clear()
                with socket.create_connection(("127.0.0.1", gw.port), timeout=10) as sock:
                    sock.sendall(
                        f"GET {self.a.url('/first')} HTTP/1.1\r\nHost: 127.0.0.1:{self.a.port}\r\n"
                        "Proxy-Connection: keep-alive\r\n\r\n"
                        f"GET {self.b.url('/second')} HTTP/1.1\r\nHost: 127.0.0.2:{self.b.port}\r\n\r\n".encode()
                    )
                    answer = read_until_closed(sock)
                self.assertTrue(answer.startswith(b"HTTP/1."), answer[:80])
                self.assertIn(b"origin-a /first", answer)
                self.assertNotIn(b"/second", answer)
                self.assertEqual([r[1] for r in self.a.requests], ["/first"])
                self.assertEqual(self.a.requests[0][2].get("Connection"), "close")

    def test_sites_receive_no_line_of_the_browsers_own_connection_nor_a_refused_framing(self):
        # What a browser (Chromium sends Proxy-Connection with every plain
        # request) or a client with proxy credentials of its own puts in the
        # head for its connection to the gateway; and framings a server must
        # refuse, which the gateway answers 400 without sending anything on.
        hop = (
            "Proxy-Connection: keep-alive\r\nConnection: keep-alive, X-Hop\r\nX-Hop: 1\r\nKeep-Alive: 300\r\n"
            "Proxy-Authorization: Basic Y2xpZW50OnNlY3JldA==\r\nTE: trailers\r\nTrailer: X-Sum\r\n"
            "Upgrade: h2c\r\nProxy-Authenticate: Basic\r\n"
        )
        hop_names = {
            "proxy-connection",
            "x-hop",
            "keep-alive",
            "proxy-authorization",
            "te",
            "trailer",
            "upgrade",
            "proxy-authenticate",
        }
        chunked = "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"
        # origin, request line, the rest of the head and the body, how the
        # answer ends, header lines the site gets (None: the site gets
        # nothing), names it must not get.
        cases = [
            (
                self.a,
                "GET /hop",
                hop + "Accept: */*\r\n\r\n",
                b"origin-a /hop</p></body></html>",
                {"Connection": "close", "Accept": "*/*"},
                hop_names,
            ),
            # A Connection naming the framing and Host removes neither.
            (
                self.b,
                "POST /framed",
                "Content-Length: 5\r\nConnection: Content-Length, Host\r\n\r\nhello",
                b"\r\n\r\norigin-b got 5 bytes",
                {"Content-Length": "5"},
                set(),
            ),
            # A chunked body goes on whole, without the Content-Length that
            # would cut it short at a site or a proxy that read that instead.
            (
                self.b,
                "POST /chunked",
                "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n" + chunked,
                b"\r\n\r\norigin-b got 11 bytes",
                {"Transfer-Encoding": "chunked"},
                {"content-length"},
            ),
        ]
        # White space before a field name's colon; a last coding that is not
        # chunked (a vertical tab is no white space around a value); chunked
        # twice; two lengths.
        refused = [
            "Transfer-Encoding : chunked\r\nContent-Length: 5",
            "Transfer-Encoding: gzip\r\nContent-Length: 5",
            "Transfer-Encoding: identity\r\nContent-Length: 5",
            "Transfer-Encoding: chunked\v\r\nContent-Length: 5",
            "Transfer-Encoding: chunked, chunked",
            "Content-Length: 5\r\nContent-Length: 6",
        ]
        cases += [
            (self.b, f"POST /refused-{n}", f"{lines}\r\n\r\nhello", BAD_REQUEST, None, set())
            for n, lines in enumerate(refused)
        ]
        for kind in Upstreams.KINDS:
            gw = self.started(kind)
            for origin, line, rest, answer_end, kept, dropped in cases:
                with self.subTest(kind=kind, request=line):
                    origin.requests.clear()
                    method, path = line.split()
                    host = f"{origin.host}:{origin.port}"
                    answer = exchange(
                        gw.port, f"{method} {origin.url(path)} HTTP/1.1\r\nHost: {host}\r\n{rest}".encode()
                    )
                    self.assertTrue(answer.endswith(answer_end), answer)
                    if kept is None:
                        self.assertEqual((answer, origin.requests), (BAD_REQUEST, []))
                        continue
                    self.assertEqual([r[:2] for r in origin.requests], [(host, path)])
                    headers = origin.requests[0][2]
                    self.assertEqual({name.lower() for name in headers} & dropped, set(), headers)
                    self.assertEqual({name: headers.get(name) for name in kept}, kept)
            with self.subTest(kind=kind, request="CONNECT"):
                # A tunnel's head reaches the proxy with the gateway's credentials alone.
                with socket.create_connection(("127.0.0.1", gw.port), timeout=10) as sock:
                    sock.sendall(
                        f"CONNECT 127.0.0.1:{self.a.port} HTTP/1.1\r\nHost: 127.0.0.1:{self.a.port}\r\n{hop}"
                        "\r\n".encode()
                    )
                    sock.settimeout(10)
                    self.assertRegex(sock.recv(4096), rb"^HTTP/1\.[01] 200 ")

    def test_a_site_or_upstream_that_closes_without_answering_gets_the_browser_a_502_at_once(self):
        # However the site or the HTTP proxy goes away before its answer's
        # head is whole, the browser is told at once and its connection ends;
        # nothing waits for the browser to give up.
        # name, the rest of the head and the body, what the closing end reads
        # before it closes.
        requests = [
            ("GET", "\r\n", b"\r\n\r\n"),
            ("POST with a length", "Content-Length: 5\r\n\r\nhello", b"hello"),
            ("chunked POST", "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", b"0\r\n\r\n"),
            (
                "chunked POST and a GET behind it",
                "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\nGET /next HTTP/1.1\r\nHost: x\r\n\r\n",
                b"0\r\n\r\n",
            ),
        ]
        # Which end closes, through which upstream, how. tinyproxy answers a
        # site's half head itself (503): there the proxy in the middle is the
        # one that sends half a head. An interim answer is no part of the final
        # one: the 502 follows it.
        interim_first = ("100, fin", "100, rst")
        ways = [("site", kind, how) for kind in Upstreams.KINDS for how in ("fin", "rst")]
        ways += [("site", "socks5", how) for how in ("half a head",) + interim_first]
        ways += [("proxy", "http", how) for how in ("fin", "rst", "half a head") + interim_first]
        gateways = {kind: self.started(kind) for kind in Upstreams.KINDS}
        for closing, kind, how in ways:
            for name, rest, marker in requests:
                with self.subTest(closing=closing, kind=kind, how=how, request=name):
                    end = ClosingSite(how, marker) if closing == "site" else ClosingProxy(how, marker)
                    self.addCleanup(end.close)
                    if closing == "site":
                        gw, site_port = gateways[kind], end.port
                    else:
                        gw, site_port = self.gateway(self.upstreams.connection(kind, port=end.port)), self.a.port
                        self.assertIsNotNone(gw.url, gw.error)
                    with socket.create_connection(("127.0.0.1", gw.port), timeout=10) as sock:
                        sock.sendall(
                            f"{name.split()[0]} http://127.0.0.1:{site_port}/ HTTP/1.1\r\n"
                            f"Host: 127.0.0.1:{site_port}\r\n{rest}".encode()
                        )
                        try:
                            answer = read_until_closed(sock, timeout=15)
                        except TimeoutError:
                            self.fail("no answer and no end within 15 s")
                    self.assertEqual(answer, (CONTINUE if how in interim_first else b"") + BAD_GATEWAY)

    def test_a_chunked_body_the_gateway_cannot_follow_is_refused_and_nothing_after_it_goes_on(self):
        # A POST whose chunked framing the gateway cannot read, with a request
        # for another site and that site's cookie behind it: the browser is
        # answered 400, and neither that request nor the bytes from the break
        # on reach any site, whether the break comes with the head (then
        # nothing goes upstream) or in a later read (the upstream connection,
        # which has the head, is cut off).
        framings = [
            ("a size line ended by LF alone", "5\nhello\n0\n\n"),
            ("a size written 0x5", "0x5\r\nhello\r\n0\r\n\r\n"),
            ("data longer than its size", "5\r\nhello!\r\n0\r\n\r\n"),
            ("data followed by LF alone", "5\r\nhello\n0\r\n\r\n"),
            ("a trailer line ended by LF alone", "5\r\nhello\r\n0\r\nX-Sum: 1\n\r\n"),
        ]
        a, b = RecordingSite(), RecordingSite()
        self.addCleanup(a.close)
        self.addCleanup(b.close)
        secret = f"GET http://127.0.0.1:{b.port}/secret HTTP/1.1\r\nHost: 127.0.0.1:{b.port}\r\nCookie: b_session=SECRET\r\n\r\n"
        head = f"POST http://127.0.0.1:{a.port}/upload HTTP/1.1\r\nHost: 127.0.0.1:{a.port}\r\nTransfer-Encoding: chunked\r\n\r\n"
        for kind in Upstreams.KINDS:
            gw = self.started(kind)
            for name, body in framings:
                for later in (False, True):
                    with self.subTest(kind=kind, framing=name, break_in_a_later_read=later):
                        a.received.clear()
                        with socket.create_connection(("127.0.0.1", gw.port), timeout=10) as sock:
                            if later:
                                # Its first byte, then the rest once the site has the head.
                                sock.sendall((head + body[0]).encode())
                                wait_until(lambda: a.received and b"\r\n\r\n" in a.received[0][0], 10, "the head")
                                sock.sendall((body[1:] + secret).encode())
                            else:
                                sock.sendall((head + body + secret).encode())
                            self.assertEqual(read_until_closed(sock, timeout=15), BAD_REQUEST)
                        if later:
                            wait_until(lambda: a.received[0][1], 10, "the site's connection to end")
                            # At most the byte before the break (an HTTP proxy may not have passed it on yet).
                            after_head = a.received[0][0].partition(b"\r\n\r\n")[2]
                            self.assertTrue(body[0].encode().startswith(after_head), a.received)
                        else:
                            self.assertEqual(a.received, [])
                        self.assertEqual(b.received, [])

    def test_a_chunked_post_with_a_request_behind_it_gets_its_answer(self):
        # The request behind the body is held back: the upstream was asked to
        # close after the POST, and bytes it never reads could make it cut the
        # connection before the answer or within it (stunnel in front of
        # tinyproxy did). The browser's connection ends at once with the whole
        # answer.
        gw = self.started("https")
        host = f"127.0.0.1:{self.a.port}"
        request = (
            f"POST {self.a.url('/post')} HTTP/1.1\r\nHost: {host}\r\nTransfer-Encoding: chunked\r\n\r\n"
            f"5\r\nhello\r\n0\r\n\r\nGET {self.a.url('/next')} HTTP/1.1\r\nHost: {host}\r\n\r\n"
        ).encode()
        for attempt in range(10):
            with self.subTest(attempt=attempt):
                with socket.create_connection(("127.0.0.1", gw.port), timeout=10) as sock:
                    sock.sendall(request)
                    try:
                        answer = read_until_closed(sock, timeout=15)
                    except TimeoutError:
                        self.fail("no answer and no end within 15 s")
                head, _, body = answer.partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.1 200 OK\r\n"), answer)
                self.assertEqual(body, b"origin-a got 5 bytes")

    def test_another_users_connections_are_closed_unanswered(self):
        if os.geteuid() != 0:
            self.skipTest("playing another user needs root")
        for kind in Upstreams.KINDS:
            with self.subTest(kind=kind):
                gw = self.started(kind)
                self.a.requests.clear()
                other = processes.start(
                    [
                        "setpriv",
                        "--reuid=4242",
                        "--regid=4242",
                        "--clear-groups",
                        "curl",
                        "-sS",
                        "--max-time",
                        "10",
                        "-x",
                        gw.url,
                        "--proxytunnel",
                        self.a.url("/stranger"),
                    ],
                    30,
                    stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE,
                    text=True,
                )
                out, err = other.communicate(timeout=30)
                self.assertNotEqual(other.returncode, 0, out)
                self.assertEqual(self.a.requests, [])
                code, out, err = curl(gw.url, "--proxytunnel", self.a.url("/own"))
                self.assertEqual((code, out), (0, "<html><body><p id=answer>origin-a /own</p></body></html>"), err)

    def test_a_connect_and_close_flood_of_another_user_leaves_tunnels_answering(self):
        # Another user's clients that close right after connecting: each must
        # be dropped at once, while the account's tunnels keep moving.
        if os.geteuid() != 0:
            self.skipTest("playing another user needs root")
        echo = EchoServer()
        self.addCleanup(echo.close)
        gw = self.started("socks5")

        def tunnel(limit):
            sock = socket.create_connection(("127.0.0.1", gw.port), timeout=limit)
            self.addCleanup(sock.close)
            sock.sendall(f"CONNECT 127.0.0.1:{echo.port} HTTP/1.1\r\n\r\n".encode())
            self.assertEqual(read_exactly(sock, len(ESTABLISHED), limit), ESTABLISHED)
            return sock

        def round_trip(sock, payload, limit):
            sock.sendall(payload)
            try:
                self.assertEqual(read_exactly(sock, len(payload), limit), payload)
            except TimeoutError:
                self.fail(f"{payload!r} came back not within {limit} s")

        established = tunnel(10)
        round_trip(established, b"before the flood", 10)
        floods = []
        for _ in range(4):
            flood = processes.start(
                ["setpriv", "--reuid=4242", "--regid=4242", "--clear-groups"]
                + [sys.executable, "-c", CONNECT_AND_CLOSE, str(gw.port), "120"],
                150,
                stdout=subprocess.PIPE,
                text=True,
            )
            self.addCleanup(processes.stop, flood, 0)
            floods.append(flood)
        for flood in floods:
            self.assertEqual(flood.stdout.readline(), "flooding\n")

        # Only that they answer: the limits are generous for a loaded machine
        # (the benchmark measures how long the round trips take in a flood).
        for i in range(10):
            round_trip(established, f"during the flood {i}".encode(), 30)
        for i in range(20):
            round_trip(tunnel(30), f"new tunnel {i}".encode(), 30)
        self.assertEqual([flood.poll() for flood in floods], [None] * 4)  # still flooding throughout

    def test_at_the_ceiling_only_a_connection_between_requests_makes_room(self):
        # Four places. A request waiting on a slow site and a tunnel whose
        # browser sent last (whose requests the gateway cannot see) keep
        # theirs: with no other, the newcomer is told to come back. A
        # connection that has sent no request yet, one whose answer was sent
        # whole, a tunnel the browser has sent nothing into, or a kept tunnel
        # whose site answered last and that has settled gives its place up;
        # over TLS too, where the site sends last without answering (session
        # tickets).
        held = HeldSite()
        self.addCleanup(held.close)
        silent = SilentServer()
        self.addCleanup(silent.close)
        https = TlsSite(self.upstreams.cert, self.upstreams.key, "1.3", tickets=2)
        self.addCleanup(https.close)
        gw = None

        def connect():
            sock = socket.create_connection(("127.0.0.1", gw.port), timeout=10)
            self.addCleanup(sock.close)
            return sock

        def waiting():
            sock = connect()
            sock.sendall(f"GET http://127.0.0.1:{held.port}/slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            return sock

        def unused_tunnel_to(port):
            sock = tunnel_through(gw.port, port)
            self.addCleanup(sock.close)
            return sock

        def unused_tunnel():
            return unused_tunnel_to(silent.port)

        def tunnel():
            sock = unused_tunnel()
            # On loopback the gateway's socket has the bytes once they are sent.
            sock.sendall(b"a request the site never answers")
            return sock

        def answered():
            sock = connect()
            sock.sendall(f"GET {self.a.url('/answered')} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            self.assertIn(b"origin-a /answered", read_until_closed(sock))
            return sock  # the browser's side stays open

        def kept_tunnel():
            sock = unused_tunnel_to(self.a.port)
            sock.sendall(b"GET /kept HTTP/1.1\r\nHost: origin\r\n\r\n")
            answer = b""
            while not answer.endswith(b"origin-a /kept</p></body></html>") and (part := sock.recv(4096)):
                answer += part
            return sock  # the site answered last; the browser keeps the tunnel

        def tls_tunnel():
            return tls_through(unused_tunnel_to(https.port), self.upstreams.ca, "1.3")

        def kept_tls_tunnel():
            return kept_https(unused_tunnel_to(https.port), self.upstreams.ca, 300)  # a small answer after the tickets

        def waiting_tls_tunnel():
            tls = tls_tunnel()
            tls.sendall(b"GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            return tls

        # The four holders, whether the newcomer is served, which holder
        # gives its place up, for how long the last holder is quiet first.
        cases = [
            ("four requests waiting on a slow site", [waiting] * 4, False, None, 0),
            ("four tunnels", [tunnel] * 4, False, None, 0),
            ("three waiting requests and a connection that sent nothing", [waiting] * 3 + [connect], True, 3, 0),
            ("three tunnels and a connection answered whole", [tunnel] * 3 + [answered], True, 3, 0),
            ("three waiting requests and a tunnel that carried nothing", [waiting] * 3 + [unused_tunnel], True, 3, 0),
            # A request in a tunnel (an HTTPS long poll) whose site stays
            # silent for more than ten seconds.
            ("three waiting requests and a tunnel waiting long", [waiting] * 3 + [tunnel], False, None, 10.5),
            # A kept tunnel whose site answered last and which settled.
            ("three waiting requests and a settled kept tunnel", [waiting] * 3 + [kept_tunnel], True, 3, SETTLED + 0.2),
            # The same over TLS, and one whose handshake was made ahead of need.
            (
                "three waiting requests and a settled TLS tunnel",
                [waiting] * 3 + [kept_tls_tunnel],
                True,
                3,
                SETTLED + 0.2,
            ),
            ("three waiting requests and a TLS handshake alone", [waiting] * 3 + [tls_tunnel], True, 3, SETTLED + 0.2),
            # A request whose site sent its session tickets after it, then nothing.
            (
                "three waiting requests and a TLS request waiting",
                [waiting] * 3 + [waiting_tls_tunnel],
                False,
                None,
                SETTLED + 0.2,
            ),
        ]
        for name, holders, served, gives_up, quiet in cases:
            with self.subTest(name):
                gw = self.started("socks5", places=4)
                held.waiting.clear()
                https.waiting.clear()
                socks = [holder() for holder in holders]
                wait_until(lambda: len(held.waiting) == holders.count(waiting), 10, "the site to hold the requests")
                wait_until(lambda: len(https.waiting) == holders.count(waiting_tls_tunnel), 10, "the HTTPS site")
                wait_until(lambda: idle_ms(socks[-1]) >= quiet * 1000, quiet + 10, "the last holder to be quiet")
                answer = exchange(
                    gw.port, f"GET {self.a.url('/newcomer')} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
                )
                if served:
                    self.assertIn(b"origin-a /newcomer", answer)
                else:
                    self.assertEqual(answer, UNAVAILABLE)
                for i, sock in enumerate(socks):
                    if i == gives_up:
                        wait_until(lambda: closed_by_peer(sock), 10, f"holder {i} to give its place up")
                    elif holders[i] is tunnel:
                        self.assertFalse(closed_by_peer(sock), f"tunnel {i} closed")
                held.release()
                https.release()
                for i, sock in enumerate(socks):
                    if holders[i] is waiting:
                        self.assertTrue(read_until_closed(sock).endswith(b"\r\n\r\nheld"), f"request {i}")
                    elif holders[i] is waiting_tls_tunnel:
                        self.assertEqual(read_answer(sock)[1], b"held", f"request {i}")
                    sock.close()

    def test_at_the_ceiling_https_requests_waiting_for_their_answer_keep_their_tunnels(self):
        # Every place taken by curl's HTTPS request to a site that holds it,
        # as a long poll: after the request the site sends its session tickets
        # (TLS 1.3; two, or one that the records cannot tell from a whole
        # answer), or nothing (TLS 1.3 without tickets, TLS 1.2), or its
        # HTTP/2 settings and their acknowledgement; one site takes only P-256
        # and asks curl for a second ClientHello, which follows curl's
        # ChangeCipherSpec as a TLS 1.2 Finished would. However long the
        # sites are silent then (a long poll's while), a newcomer is refused
        # and every request gets its answer.
        cert, key, ca = self.upstreams.cert, self.upstreams.key, self.upstreams.ca
        sites = {
            "TLS 1.3 with tickets": TlsSite(cert, key, "1.3", tickets=2),
            "TLS 1.3 with one ticket": TlsSite(cert, key, "1.3", tickets=1),
            "TLS 1.3 without tickets": TlsSite(cert, key, "1.3", tickets=0),
            "TLS 1.3 with a retried handshake": TlsSite(cert, key, "1.3", tickets=2, group="prime256v1"),
            "TLS 1.2": TlsSite(cert, key, "1.2", tickets=2),
            "HTTP/2": H2Site(cert, key),
        }
        for site in sites.values():
            self.addCleanup(site.close)
        tls_sites = [site for site in sites.values() if isinstance(site, TlsSite)]
        newcomer = f"GET {self.a.url('/newcomer')} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
        for kind in Upstreams.KINDS:
            with self.subTest(kind=kind):
                gw = self.started(kind, places=len(sites))
                waiting_before = {name: self.waiting(site) for name, site in sites.items()}
                polls = {}
                for name, site in sites.items():
                    poll = processes.start(
                        ["curl", "-sS", "--max-time", "60", "-x", gw.url, "--cacert", ca, site.url(f"/poll-{kind}")],
                        90,
                        stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE,
                        text=True,
                    )
                    self.addCleanup(processes.stop, poll, 0)
                    polls[name] = poll
                for name, site in sites.items():
                    wait_until(lambda: self.waiting(site) > waiting_before[name], 20, f"{name}: the site to hold it")
                # The HTTP/2 exchange ends within moments of its request: the
                # other sites' quiet covers it.
                quiet = lambda: all(idle_ms(conn) >= (SETTLED + 1) * 1000 for s in tls_sites for conn in s.waiting[-1:])
                wait_until(quiet, SETTLED + 20, "the tunnels to be quiet")
                answer = exchange(gw.port, newcomer)
                for site in sites.values():
                    site.release()
                outcomes = {}
                for name, poll in polls.items():
                    out, err = poll.communicate(timeout=60)
                    outcomes[name] = (poll.returncode, out or err.strip())
                self.assertEqual(answer, UNAVAILABLE)
                self.assertEqual(outcomes, {name: (0, "held") for name in sites})

    @staticmethod
    def waiting(site):
        return site.waiting if isinstance(site, H2Site) else len(site.waiting)

    def test_at_the_ceiling_a_kept_tunnel_to_a_tls_13_site_without_tickets_gives_way_once_answered(self):
        # One place, taken by a kept HTTPS tunnel whose request a TLS 1.3 site
        # without session tickets has answered whole; the newcomer comes once
        # the tunnel is quiet. An answer in one record is not told from a
        # session ticket (a site may send one, and then nothing while a long
        # poll waits): its tunnel gives way after the long quiet, shortened
        # here. A download is told whatever the length of its last record: a
        # record of 2^14 bytes is no ticket.
        site = TlsSite(self.upstreams.cert, self.upstreams.key, "1.3", tickets=0)
        self.addCleanup(site.close)
        newcomer = f"GET {self.a.url('/newcomer')} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
        # The size of the answer; the gateway's long quiet in ms (None: its
        # own, a minute and more); the quiet before the newcomer, in seconds.
        rows = {
            "one record": (300, UNTOLD_QUIET_MS, UNTOLD_QUIET_MS / 1000 + 0.2),
            # Two full records and 20 bytes, the head's 42 included.
            "a download": (2 * 16384 + 20 - 42, None, SETTLED + 0.2),
        }
        kept = []
        for kind in Upstreams.KINDS:
            for name, (size, untold_quiet_ms, quiet) in rows.items():
                gw = self.started(kind, places=1, untold_quiet_ms=untold_quiet_ms)
                tls = kept_https(tunnel_through(gw.port, site.port), self.upstreams.ca, size)
                self.addCleanup(tls.close)
                kept.append((quiet, kind, name, gw, tls))
        for quiet, kind, name, gw, tls in sorted(kept, key=lambda row: row[0]):
            with self.subTest(kind=kind, answer=name):
                wait_until(lambda: idle_ms(tls) >= quiet * 1000, quiet + 10, "the tunnel to be quiet")
                self.assertIn(b"origin-a /newcomer", exchange(gw.port, newcomer))
                wait_until(lambda: closed_by_peer(tls), 10, "the kept tunnel to give its place up")

    def test_at_the_ceiling_a_tunnel_gives_way_from_its_opening_until_the_browser_sends(self):
        # One place, taken by a tunnel the browser has just been told is open,
        # the newcomer coming at once. Sent nothing into, the tunnel gives way
        # every time (it used to count as a request under way for a moment
        # after its opening, and the newcomer was refused); with the browser's
        # first bytes just sent (a TLS handshake's, say) it keeps its place.
        echo = EchoServer()
        self.addCleanup(echo.close)
        newcomer = f"GET {self.a.url('/newcomer')} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
        first_bytes = b"\x16\x03\x01\x00\x05hello"
        # What the browser sends into the tunnel, the rounds, one gateway for all of them.
        cases = [("nothing", b"", 100, True), ("its first bytes", first_bytes, 10, False)]
        for kind in ("http", "socks5"):
            for name, sent, rounds, one_gateway in cases:
                with self.subTest(kind=kind, sent=name):
                    gw = None
                    for _ in range(rounds):
                        if gw is None or not one_gateway:
                            gw = self.started(kind, places=1)
                        sock = socket.create_connection(("127.0.0.1", gw.port), timeout=10)
                        self.addCleanup(sock.close)
                        sock.sendall(f"CONNECT 127.0.0.1:{echo.port} HTTP/1.1\r\n\r\n".encode())
                        head = b""
                        while not head.endswith(b"\r\n\r\n") and (part := sock.recv(1)):
                            head += part
                        self.assertIn(b" 200 ", head)
                        sock.sendall(sent)
                        answer = exchange(gw.port, newcomer)
                        if sent:
                            self.assertEqual(answer, UNAVAILABLE)
                            self.assertEqual(read_exactly(sock, len(sent), 10), sent)
                        else:
                            self.assertIn(b"origin-a /newcomer", answer)
                            wait_until(lambda: closed_by_peer(sock), 10, "the tunnel to give its place up")
                        sock.close()

    def test_at_the_ceiling_requests_whose_browser_left_make_room(self):
        # Four places, each taken by a request whose site stays silent and whose
        # browser then leaves, as a user leaving a page that hangs does: each
        # ends at once and gives its place up, so a newcomer is served.
        silent = SilentServer()
        self.addCleanup(silent.close)
        unaccepting = UnacceptingSite()
        self.addCleanup(unaccepting.close)
        site = f"127.0.0.1:{silent.port}"
        # The request, how many connections it makes to the silent site.
        requests = [
            ("GET", f"GET http://{site}/hangs HTTP/1.1\r\nHost: {site}\r\n\r\n", 1),
            (
                "POST with its body",
                f"POST http://{site}/hangs HTTP/1.1\r\nHost: {site}\r\nContent-Length: 5\r\n\r\nhello",
                1,
            ),
            ("CONNECT to a site that never takes it", f"CONNECT 127.0.0.1:{unaccepting.port} HTTP/1.1\r\n\r\n", 0),
        ]
        newcomer = f"GET {self.a.url('/newcomer')} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
        for kind in ("http", "socks5"):
            for name, request, at_site in requests:
                with self.subTest(kind=kind, request=name):
                    gw = self.started(kind, places=4)
                    reached = len(silent.held) + 4 * at_site
                    browsers = []
                    for _ in range(4):
                        sock = socket.create_connection(("127.0.0.1", gw.port), timeout=10)
                        self.addCleanup(sock.close)
                        sock.sendall(request.encode())
                        browsers.append(sock)
                    wait_until(lambda: len(silent.held) >= reached, 10, "the requests to reach the site")
                    self.assertEqual(exchange(gw.port, newcomer), UNAVAILABLE)
                    for sock in browsers:
                        sock.close()
                    served = wait_until(lambda: b"origin-a /newcomer" in exchange(gw.port, newcomer), 10, step=0.1)
                    self.assertTrue(served, "a newcomer is still refused")

    def test_a_request_whose_client_leaves_with_it_goes_nowhere(self):
        # A client that ends its sending side with its request (browsers never
        # do): the request is not sent on (an HTTP proxy that had it would run
        # it at the site even so) and the client gets nothing. The request and
        # the end of the sending side travel in one segment (corked), so the
        # gateway has both before it could send the head; a client whose end
        # comes later races the head, and what reaches the site then depends
        # on which came first.
        site = RecordingSite()
        self.addCleanup(site.close)
        url = f"http://127.0.0.1:{site.port}"
        requests = [("GET", "\r\n"), ("POST", "Content-Length: 5\r\n\r\nhello")]
        for kind in Upstreams.KINDS:
            gw = self.started(kind)
            for method, rest in requests:
                with self.subTest(kind=kind, method=method):
                    site.received.clear()
                    sock = socket.create_connection(("127.0.0.1", gw.port), timeout=10)
                    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
                    sock.sendall(f"{method} {url}/left HTTP/1.1\r\nHost: 127.0.0.1\r\n{rest}".encode())
                    sock.shutdown(socket.SHUT_WR)
                    self.assertEqual(read_until_closed(sock), b"")
                    sock.close()
                    # A request made after it reaches the site: the first would have come before.
                    with socket.create_connection(("127.0.0.1", gw.port), timeout=10) as later:
                        later.sendall(f"GET {url}/later HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
                        wait_until(lambda: any(b"/later" in r[0] for r in site.received), 10, "the later request")
                    self.assertEqual([r[0] for r in site.received if b"/left" in r[0]], [])

    def test_a_request_whose_browser_writes_on_while_its_site_is_slow_gets_its_answer(self):
        # Only the browser's leaving gives a request up: a next request it
        # writes meanwhile, still there, does not.
        held = HeldSite()
        self.addCleanup(held.close)
        for kind in ("http", "socks5"):
            with self.subTest(kind=kind):
                gw = self.started(kind)
                held.waiting.clear()
                with socket.create_connection(("127.0.0.1", gw.port), timeout=10) as sock:
                    sock.sendall(f"GET http://127.0.0.1:{held.port}/slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
                    wait_until(lambda: held.waiting, 10, "the site to hold the request")
                    sock.sendall(f"GET {self.a.url('/next')} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
                    held.release()
                    self.assertTrue(read_until_closed(sock).endswith(b"\r\n\r\nheld"))

    def test_start_errors_name_the_cause_quickly(self):
        dead = free_port()
        # A proxy that refuses every tunnel with "200" in its reason phrase.
        refusing = ReplyingServer(b"HTTP/1.1 403 Forbidden 200 times\r\nContent-Length: 0\r\n\r\n")
        self.addCleanup(refusing.close)
        plain_env = dict(os.environ)
        plain_env.pop("SSL_CERT_FILE", None)
        cases = [
            (
                self.upstreams.connection("http", password="wrong"),
                None,
                "proxy is unavailable: proxy authentication or CONNECT check failed",
            ),
            (
                self.upstreams.connection("http", username=None, password=None),
                None,
                "proxy is unavailable: proxy authentication or CONNECT check failed",
            ),
            (
                self.upstreams.connection("https", password="wrong"),
                None,
                "proxy is unavailable: proxy authentication or CONNECT check failed",
            ),
            (
                self.upstreams.connection("socks5", password="wrong"),
                None,
                "proxy is unavailable: SOCKS5 username or password was rejected",
            ),
            (
                self.upstreams.connection("socks5", username=None, password=None),
                None,
                "proxy is unavailable: SOCKS5 authentication method was rejected",
            ),
            (
                self.upstreams.connection("http", port=refusing.port),
                None,
                "proxy is unavailable: proxy authentication or CONNECT check failed",
            ),
            (self.upstreams.connection("http", port=dead), None, "proxy is unavailable: Connection refused"),
            (self.upstreams.connection("socks5", port=dead), None, "proxy is unavailable: Connection refused"),
            (self.upstreams.connection("https"), plain_env, "proxy is unavailable: certificate verify failed"),
        ]
        for connection, env, expected in cases:
            with self.subTest(expected=expected, kind=connection["proxy_type"]):
                gw = self.gateway(connection, env=env)
                self.assertIsNone(gw.url)
                self.assertTrue(gw.error.startswith(expected), gw.error)

    def test_silent_upstream_times_out(self):
        silent = SilentServer()
        self.addCleanup(silent.close)
        results = {}

        def start(kind):
            results[kind] = self.gateway(self.upstreams.connection(kind, port=silent.port))

        threads = [threading.Thread(target=start, args=(kind,)) for kind in ("http", "socks5")]
        for t in threads:
            t.start()
        for t in threads:
            t.join(20)
        for kind, gw in results.items():
            with self.subTest(kind=kind):
                self.assertEqual(gw.error, "proxy is unavailable: proxy authentication check timed out")
        self.assertEqual(len(results), 2)

    def test_a_descriptor_shortage_only_pauses_accepting(self):
        # The gateway program with few descriptors: connections beyond them
        # make accepting fail for a while, which must not end the gateway.
        with tempfile.TemporaryDirectory() as folder:
            limited = os.path.join(folder, "gateway")
            with open(limited, "w") as f:
                f.write("#!/bin/sh\nexec prlimit --nofile=48:48 %s\n" % os.path.abspath(GATEWAY))
            os.chmod(limited, 0o700)
            # A ceiling beyond the descriptors: no idle connection makes room.
            gw = Gateway(
                limited, self.upstreams.connection("http"), self.a.port, env=self.upstreams.env, open_connections=1000
            )
            self.addCleanup(gw.close)
            self.assertIsNotNone(gw.url, gw.error)
            idle = [socket.create_connection(("127.0.0.1", gw.port), timeout=10) for _ in range(80)]
            try:
                # Waits in the listen queue unanswered: its own time limit ends it (a
                # loopback answer takes a small part of that limit).
                code, _, _ = curl(gw.url, self.a.url("/starved"), max_time=3)
                self.assertNotEqual(code, 0)  # no descriptor left for it
            finally:
                for client in idle:
                    client.close()
            code, out, err = curl(gw.url, self.a.url("/recovered"))
            self.assertEqual((code, out), (0, "<html><body><p id=answer>origin-a /recovered</p></body></html>"), err)

    def test_an_incomplete_head_is_closed_after_its_limit_and_a_tunnel_is_not(self):
        gw = Gateway(GATEWAY, self.upstreams.connection("http"), self.a.port, env=self.upstreams.env, head_limit_ms=500)
        self.addCleanup(gw.close)
        self.assertIsNotNone(gw.url, gw.error)
        tunnel = socket.create_connection(("127.0.0.1", gw.port), timeout=10)
        self.addCleanup(tunnel.close)
        tunnel.sendall(f"CONNECT 127.0.0.1:{self.a.port} HTTP/1.1\r\nHost: 127.0.0.1:{self.a.port}\r\n\r\n".encode())
        tunnel.settimeout(10)
        self.assertRegex(tunnel.recv(4096), rb"^HTTP/1\.[01] 200 ")
        dripping = socket.create_connection(("127.0.0.1", gw.port), timeout=10)
        self.addCleanup(dripping.close)
        dripping.sendall(b"GET http://127.0.0.1/ HTTP/1.1\r\nHost: 127.0.0")
        # Closed by the gateway: the reader's own time limit would raise.
        self.assertEqual(read_until_closed(dripping, timeout=30), b"")
        # The tunnel, idle for longer than the head limit by now, still carries.
        tunnel.sendall(b"GET /after HTTP/1.1\r\nHost: origin\r\nConnection: close\r\n\r\n")
        self.assertIn(b"origin-a /after", read_until_closed(tunnel))

    def test_dropping_the_gateway_closes_open_tunnels(self):
        for kind in Upstreams.KINDS:
            with self.subTest(kind=kind):
                gw = self.started(kind)
                sock = socket.create_connection(("127.0.0.1", gw.port), timeout=10)
                self.addCleanup(sock.close)
                sock.sendall(
                    f"CONNECT 127.0.0.1:{self.a.port} HTTP/1.1\r\nHost: 127.0.0.1:{self.a.port}\r\n\r\n".encode()
                )
                sock.settimeout(10)
                self.assertTrue(sock.recv(4096).startswith(b"HTTP/1."))
                self.assertTrue(gw.drop())
                self.assertEqual(read_until_closed(sock, timeout=5), b"")

                def refused():
                    try:
                        socket.create_connection(("127.0.0.1", gw.port), timeout=1).close()
                    except ConnectionRefusedError:
                        return True
                    return False

                wait_until(refused, 5, "the gateway port to refuse connections")

    def test_chromium_loads_a_page_through_each_upstream(self):
        for kind in Upstreams.KINDS:
            with self.subTest(kind=kind), tempfile.TemporaryDirectory(prefix="ostrelin-chromium-") as profile:
                gw = self.started(kind)
                page = self.b.url(f"/page-{kind}")
                proc = processes.start(
                    [
                        CHROMIUM,
                        "--headless",
                        "--no-sandbox",
                        "--disable-gpu",
                        "--disable-background-networking",
                        "--disable-component-update",
                        "--no-first-run",
                        f"--user-data-dir={profile}",
                        f"--proxy-server={gw.url}",
                        "--proxy-bypass-list=<-loopback>",
                        "--dump-dom",
                        page,
                    ],
                    stdout=subprocess.PIPE,
                    stderr=subprocess.DEVNULL,
                    text=True,
                )
                try:
                    dom, _ = proc.communicate(timeout=60)
                finally:
                    processes.stop(proc, grace=0)
                self.assertIn(f"origin-b /page-{kind}", dom)


if __name__ == "__main__":
    unittest.main(verbosity=2)
