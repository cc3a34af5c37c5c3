"""HTTPS sites on loopback for the gateway's tests, with a certificate of the
test CA: `TlsSite` speaks HTTP/1.1 over TLS 1.2 or 1.3 with any number of
session tickets, optionally with one key exchange group only (Python's ssl,
that is OpenSSL), `H2Site` HTTP/2 (Node's http2 server,
`h2_site.mjs`). Each holds its requests unanswered until `release`, as a site
answering a long poll does; a request for /big/N is answered at once with N
bytes on a kept connection."""
import contextlib
import os
import ssl
import subprocess
import threading

from upstreams import PROCESS_LIMIT, SilentServer

import processes

HELD_ANSWER = b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nheld"
VERSIONS = {"1.2": ssl.TLSVersion.TLSv1_2, "1.3": ssl.TLSVersion.TLSv1_3}


def client_context(ca, version):
    """A client context that trusts the test CA and speaks only `version`."""
    context = ssl.create_default_context(cafile=ca)
    context.minimum_version = context.maximum_version = VERSIONS[version]
    return context


class TlsSite(SilentServer):
    """`waiting` holds the connection of each request held so far. With
    `group` ("prime256v1", say) the site takes only that group for its key
    exchange: a TLS 1.3 client that offers another first (X25519, as curl,
    Chromium and Python do) is asked for a second ClientHello
    (HelloRetryRequest)."""

    def __init__(self, cert, key, version, tickets, group=None):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.context.minimum_version = self.context.maximum_version = VERSIONS[version]
        self.context.num_tickets = tickets
        if group:
            self.context.set_ecdh_curve(group)  # OpenSSL's list of groups, TLS 1.3's included
        self.waiting = []
        self.released = threading.Event()
        super().__init__()

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def serve(self, conn):
        threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        conn.settimeout(30)
        with contextlib.suppress(OSError), self.context.wrap_socket(conn, server_side=True) as tls:
            received = b""
            while True:
                while b"\r\n\r\n" not in received and (part := tls.recv(4096)):
                    received += part
                head, _, received = received.partition(b"\r\n\r\n")
                if not head:
                    return
                path = head.split(b" ")[1].decode()
                if not path.startswith("/big/"):
                    released = self.released
                    self.waiting.append(tls)
                    released.wait(30)
                    tls.sendall(HELD_ANSWER)
                    return
                size = int(path.split("/")[2])
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % size + b"x" * size)

    def release(self):
        """Answers every request held so far; later ones are held again."""
        released, self.released = self.released, threading.Event()
        released.set()

    def close(self):
        super().close()
        self.release()


class H2Site:
    """The HTTP/2 site as a Node program; `waiting` counts the requests it holds."""

    def __init__(self, cert, key):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "h2_site.mjs")
        self.proc = processes.start(
            ["node", script, cert, key], PROCESS_LIMIT, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True
        )
        self.port = int(self.proc.stdout.readline())
        self.waiting = 0
        threading.Thread(target=self._count, daemon=True).start()

    def _count(self):
        for line in self.proc.stdout:
            if line.strip() == "request":
                self.waiting += 1

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def release(self):
        self.proc.stdin.write("release\n")
        self.proc.stdin.flush()

    def close(self):
        processes.stop(self.proc, grace=0)
        self.proc.stdin.close()
        self.proc.stdout.close()


def tls_through(tunnel, ca, version):
    """TLS over an open tunnel (a socket through the gateway) to the test CA's
    site, in `version`."""
    return client_context(ca, version).wrap_socket(tunnel, server_hostname="127.0.0.1")


def read_answer(tls):
    """One HTTP/1.1 answer with a Content-Length, read whole from `tls`."""
    data = b""
    while b"\r\n\r\n" not in data and (part := tls.recv(65536)):
        data += part
    head, _, body = data.partition(b"\r\n\r\n")
    length = int(
        next(line.split(b":")[1] for line in head.split(b"\r\n") if line.lower().startswith(b"content-length"))
    )
    while len(body) < length and (part := tls.recv(65536)):
        body += part
    return head, body
