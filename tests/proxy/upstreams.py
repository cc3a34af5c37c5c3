"""Real upstream proxies and origins on loopback for the gateway's tests and
benchmark: tinyproxy (HTTP, Basic credentials), stunnel4 in front of tinyproxy
(HTTPS, certificate from a test CA made here), microsocks (SOCKS5 with user and
password), plain HTTP origins that report what reached them, and the gateway
program itself. Every process gets a time limit and leads a process group of
its own, which is ended with it."""
import contextlib
import http.server
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "processes"))
import processes  # noqa: E402
from waiting import wait_until  # noqa: E402

USER, PASSWORD = "gw-user", "gw-secret"
PROCESS_LIMIT = 300  # seconds any helper process may live


def free_port(host="127.0.0.1"):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def wait_listening(port, host="127.0.0.1", timeout=10):
    def answers():
        with contextlib.suppress(OSError), socket.create_connection((host, port), timeout=1):
            return True
        return False

    if not wait_until(answers, timeout, step=0.02):
        raise TimeoutError(f"nothing listens on {host}:{port}")


class Processes:
    """Started processes, each under `timeout` in a group of its own; close
    kills each group and waits for it."""

    def __init__(self):
        self.procs = []

    def start(self, argv, **kwargs):
        proc = processes.start(argv, PROCESS_LIMIT, **kwargs)
        self.procs.append(proc)
        return proc

    def close(self):
        # `timeout` and the helper share the process group: killing `timeout`
        # alone would leave the helper running.
        for proc in self.procs:
            processes.stop(proc, grace=0)


class Origin:
    """An HTTP/1.1 keep-alive origin on `host`; each answer names the origin and
    echoes the request target. `requests` records (host header, path, headers)."""

    def __init__(self, host="127.0.0.1", name=None):
        self.name = name or host
        self.requests = []
        origin = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                origin.requests.append((self.headers.get("Host"), self.path, dict(self.headers)))
                if self.path.startswith("/big/"):
                    return self.send_big(int(self.path.split("/")[2]))
                body = f"<html><body><p id=answer>{origin.name} {self.path}</p></body></html>".encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                if self.headers.get("Transfer-Encoding") == "chunked":
                    body = self.read_chunked()
                else:
                    body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                origin.requests.append((self.headers.get("Host"), self.path, dict(self.headers)))
                answer = f"{origin.name} got {len(body)} bytes".encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

            def read_chunked(self):
                body = b""
                while size := int(self.rfile.readline().split(b";")[0], 16):
                    body += self.rfile.read(size)
                    self.rfile.readline()
                while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                    pass  # trailer lines
                return body

            def send_big(self, size):
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                chunk = memoryview(b"x" * (1 << 20))
                while size > 0:
                    n = min(size, len(chunk))
                    self.wfile.write(chunk[:n])
                    size -= n

        self.server = http.server.ThreadingHTTPServer((host, 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.host = host
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path="/"):
        return f"http://{self.host}:{self.port}{path}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class SilentServer:
    """Accepts connections and never answers."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        with contextlib.suppress(OSError):
            while True:
                conn = self.sock.accept()[0]
                self.held.append(conn)
                self.serve(conn)

    def serve(self, conn):
        """What is done with each connection: nothing."""

    def close(self):
        self.sock.close()
        for conn in self.held:
            conn.close()


class EchoServer(SilentServer):
    """Sends back whatever each connection sends it, until that connection closes."""

    def serve(self, conn):
        threading.Thread(target=self._echo, args=(conn,), daemon=True).start()

    @staticmethod
    def _echo(conn):
        with contextlib.suppress(OSError):
            while data := conn.recv(65536):
                conn.sendall(data)


def make_test_ca(folder):
    """A CA and a server certificate for localhost and 127.0.0.1; returns
    (ca certificate file, server certificate file, server key file)."""
    ca_key, ca_crt = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.crt")
    key, csr, crt = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.crt"))
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    run = lambda *argv: subprocess.run(["openssl", *argv], check=True, capture_output=True, timeout=60)
    run(
        "req",
        "-x509",
        "-newkey",
        "rsa:2048",
        "-nodes",
        "-keyout",
        ca_key,
        "-out",
        ca_crt,
        "-days",
        "2",
        "-subj",
        "/CN=Ostrelin Test CA",
    )
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    run(
        "x509",
        "-req",
        "-in",
        csr,
        "-CA",
        ca_crt,
        "-CAkey",
        ca_key,
        "-CAcreateserial",
        "-out",
        crt,
        "-days",
        "2",
        "-extfile",
        ext,
    )
    return ca_crt, crt, key


class Upstreams:
    """tinyproxy, stunnel4 in front of it, and microsocks, all with the test
    credentials; `connection(kind)` gives the ConnectionConfig for each."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="ostrelin-upstreams-")
        self.procs = Processes()
        folder = self.dir.name
        # The CA's certificate for localhost and 127.0.0.1 serves stunnel and the tests' HTTPS sites.
        self.ca, self.cert, self.key = make_test_ca(folder)
        self.http_port, self.https_port, self.socks_port = free_port(), free_port(), free_port()
        conf = os.path.join(folder, "tinyproxy.conf")
        with open(conf, "w") as f:
            f.write(
                f"Port {self.http_port}\nListen 127.0.0.1\nTimeout 60\nMaxClients 200\n"
                f"BasicAuth {USER} {PASSWORD}\nLogLevel Critical\nDisableViaHeader Yes\n"
            )
        self.procs.start(["tinyproxy", "-d", "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stunnel_conf = os.path.join(folder, "stunnel.conf")
        with open(stunnel_conf, "w") as f:
            f.write(
                f"foreground = yes\npid =\nsyslog = no\ndebug = 0\n[https-upstream]\n"
                f"accept = 127.0.0.1:{self.https_port}\nconnect = 127.0.0.1:{self.http_port}\n"
                f"cert = {self.cert}\nkey = {self.key}\n"
            )
        self.procs.start(["stunnel4", stunnel_conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.start(
            ["microsocks", "-i", "127.0.0.1", "-p", str(self.socks_port), "-u", USER, "-P", PASSWORD],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        for port in (self.http_port, self.https_port, self.socks_port):
            wait_listening(port)
        # The gateway trusts the system store; the test CA joins it through
        # OpenSSL's standard override.
        self.trust = os.path.join(folder, "trust.pem")
        with open(self.trust, "w") as out:
            for source in ("/etc/ssl/certs/ca-certificates.crt", self.ca):
                with contextlib.suppress(FileNotFoundError), open(source) as f:
                    out.write(f.read())
        self.env = dict(os.environ, SSL_CERT_FILE=self.trust)

    KINDS = ("http", "https", "socks5")

    def connection(self, kind, username=USER, password=PASSWORD, port=None):
        host = "localhost" if kind == "https" else "127.0.0.1"
        ports = {"http": self.http_port, "https": self.https_port, "socks5": self.socks_port}
        return {
            "mode": "proxy",
            "profile_id": "p1",
            "revision": 1,
            "proxy_type": kind,
            "host": host,
            "port": port if port is not None else ports[kind],
            "username": username,
            "password": password,
        }

    def close(self):
        self.procs.close()
        self.dir.cleanup()


class Gateway:
    """The gateway program started for one connection; `url` or `error`."""

    def __init__(self, binary, connection, check_port, env=None, timeout=30, **limits):
        """`limits`: head_limit_ms, open_connections, untold_quiet_ms (the
        gateway's own where not given)."""
        self.proc = processes.start(
            [binary], PROCESS_LIMIT, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env
        )
        request = {"connection": connection, "check_port": check_port}
        request.update((name, value) for name, value in limits.items() if value is not None)
        self.proc.stdin.write(json.dumps(request) + "\n")
        self.proc.stdin.flush()
        line = self._line(timeout) or {}
        self.url = line.get("url")
        self.error = line.get("error")
        self.port = int(self.url.rsplit(":", 1)[1]) if self.url else None

    def _line(self, timeout):
        result = {}

        def read():
            text = self.proc.stdout.readline()
            result["line"] = json.loads(text) if text.strip() else None

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        reader.join(timeout)
        if reader.is_alive():
            processes.stop(self.proc, grace=0)
            raise TimeoutError("gateway gave no answer")
        return result.get("line")

    def drop(self):
        """Drops the gateway while its program keeps running."""
        self.proc.stdin.write("drop\n")
        self.proc.stdin.flush()
        return self._line(10) == "closed"

    def close(self):
        """Ends the gateway program: the end of its input, then its group."""
        self.proc.stdout.close()
        if self.proc.poll() is None:
            with contextlib.suppress(BrokenPipeError):
                self.proc.stdin.close()
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.proc.wait(timeout=10)
        processes.stop(self.proc, grace=0)
