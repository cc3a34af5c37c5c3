#!/usr/bin/env python3
"""Benchmark: the local proxy gateway in front of tinyproxy and of microsocks
against the same upstream used directly, in one run.
  - bulk throughput of one tunnel (ratio gateway / direct; goal >= 0.9)
  - time to open a tunnel and make one small request (median added; goal < 0.1 ms)
  - round trip of an established tunnel while another user floods the gateway
    with connections that close at once (p99; goal < 100 ms), also for the
    gateway of the build in $BEFORE when it is set, in the same run"""
import multiprocessing
import os
import socket
import statistics
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from flood_client import alone_and_flooded  # noqa: E402
from upstreams import PASSWORD, USER, EchoServer, Gateway, Upstreams  # noqa: E402

GATEWAY = sys.argv[1] if len(sys.argv) > 1 else "build/bin/ostrelin-proxy-gateway"
BULK_BYTES = 1 << 30
BULK_ROUNDS = 3
SMALL_ROUNDS = 400
SMALL_ANSWER = b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"


def serve_bulk(sock):
    chunk = memoryview(b"\0" * (4 << 20))
    while True:
        conn, _ = sock.accept()
        with conn:
            left = BULK_BYTES
            while left:
                left -= conn.send(chunk[: min(left, len(chunk))])


def serve_small(sock):
    while True:
        conn, _ = sock.accept()
        with conn:
            data = b""
            while b"\r\n\r\n" not in data:
                part = conn.recv(4096)
                if not part:
                    break
                data += part
            conn.sendall(SMALL_ANSWER)


def start_server(target):
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    sock.listen(64)
    proc = multiprocessing.Process(target=target, args=(sock,), daemon=True)
    proc.start()
    return sock.getsockname()[1], proc


def recv_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        part = sock.recv(4096)
        if not part:
            raise ConnectionError("closed before the head ended")
        data += part
    return data


def open_http_tunnel(proxy_port, port, credentials):
    sock = socket.create_connection(("127.0.0.1", proxy_port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    auth = ""
    if credentials:
        import base64

        auth = "Proxy-Authorization: Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode() + "\r\n"
    sock.sendall(f"CONNECT 127.0.0.1:{port} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n{auth}\r\n".encode())
    head = recv_head(sock)
    if b" 200 " not in head.split(b"\r\n", 1)[0]:
        raise ConnectionError(head[:60])
    return sock


def open_socks_tunnel(proxy_port, port):
    sock = socket.create_connection(("127.0.0.1", proxy_port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sock.sendall(b"\x05\x01\x02")
    assert sock.recv(2) == b"\x05\x02"
    sock.sendall(bytes([1, len(USER)]) + USER.encode() + bytes([len(PASSWORD)]) + PASSWORD.encode())
    assert sock.recv(2) == b"\x01\x00"
    sock.sendall(b"\x05\x01\x00\x01" + socket.inet_aton("127.0.0.1") + struct.pack(">H", port))
    reply = b""
    while len(reply) < 10:
        reply += sock.recv(10 - len(reply))
    assert reply[1] == 0
    return sock


def cpu_seconds(timeout_pid):
    """User + system CPU time of the program that `timeout` (pid) runs."""
    with open(f"/proc/{timeout_pid}/task/{timeout_pid}/children") as f:
        child = int(f.read().split()[0])
    with open(f"/proc/{child}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def bulk_rate(open_tunnel):
    best = 0.0
    buffer = bytearray(1 << 20)
    for _ in range(BULK_ROUNDS):
        sock = open_tunnel()
        started = time.perf_counter()
        got = 0
        while got < BULK_BYTES:
            n = sock.recv_into(buffer)
            if not n:
                break
            got += n
        elapsed = time.perf_counter() - started
        sock.close()
        best = max(best, got / elapsed)
    return best


def small_request(open_tunnel):
    started = time.perf_counter()
    sock = open_tunnel()
    sock.sendall(b"GET / HTTP/1.1\r\nHost: bench\r\n\r\n")
    data = b""
    while not data.endswith(b"ok"):
        part = sock.recv(4096)
        if not part:
            break
        data += part
    elapsed = time.perf_counter() - started
    sock.close()
    return elapsed


def echo_trip(sock):
    """One round trip of a small message through `sock` to an echo."""
    payload = b"0123456789abcdef"
    sock.sendall(payload)
    got = b""
    while len(got) < len(payload):
        part = sock.recv(len(payload) - len(got))
        if not part:
            raise ConnectionError("the tunnel closed")
        got += part


def flood_section(gateway, name, upstreams):
    """An established tunnel through `gateway` (microsocks upstream) to an echo:
    its round trips alone, then while another user floods the gateway."""
    echo = EchoServer()
    gw = Gateway(gateway, upstreams.connection("socks5"), echo.port, env=upstreams.env)
    try:
        with socket.create_connection(("127.0.0.1", gw.port), timeout=30) as sock:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            sock.sendall(f"CONNECT 127.0.0.1:{echo.port} HTTP/1.1\r\n\r\n".encode())
            recv_head(sock)
            alone_and_flooded(name, "established tunnel", gw.port, lambda: echo_trip(sock))
    finally:
        gw.close()
        echo.close()


def main():
    upstreams = Upstreams()
    bulk_port, bulk_proc = start_server(serve_bulk)
    small_port, small_proc = start_server(serve_small)
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores (rates and latencies suffer under load)")
    try:
        for kind in ("http", "socks5"):
            gw = Gateway(GATEWAY, upstreams.connection(kind), small_port, env=upstreams.env)
            try:
                if kind == "http":
                    direct = lambda port: open_http_tunnel(upstreams.http_port, port, True)
                    name = "tinyproxy"
                else:
                    direct = lambda port: open_socks_tunnel(upstreams.socks_port, port)
                    name = "microsocks"
                via = lambda port: open_http_tunnel(gw.port, port, False)

                upstream_pid = upstreams.procs.procs[0 if kind == "http" else 2].pid
                cpu_before = cpu_seconds(upstream_pid)
                rate_direct = bulk_rate(lambda: direct(bulk_port))
                upstream_cpu = cpu_seconds(upstream_pid) - cpu_before
                cpu_before = cpu_seconds(gw.proc.pid)
                rate_gateway = bulk_rate(lambda: via(bulk_port))
                gateway_cpu = cpu_seconds(gw.proc.pid) - cpu_before
                gib = BULK_ROUNDS * BULK_BYTES / (1 << 30)
                direct_times, gateway_times = [], []
                for _ in range(SMALL_ROUNDS):
                    direct_times.append(small_request(lambda: direct(small_port)))
                    gateway_times.append(small_request(lambda: via(small_port)))
                median_direct = statistics.median(direct_times) * 1000
                median_gateway = statistics.median(gateway_times) * 1000
                ratio = rate_gateway / rate_direct
                added = median_gateway - median_direct
                print(
                    f"{name}: bulk tunnel {rate_gateway / 1e6:.0f} MB/s via gateway vs {rate_direct / 1e6:.0f} MB/s "
                    f"direct, ratio {ratio:.2f} (goal >= 0.90)"
                )
                print(
                    f"{name}: CPU per GiB relayed: gateway {gateway_cpu / gib:.2f} s, {name} alone "
                    f"{upstream_cpu / gib:.2f} s (load-independent cost of the extra hop)"
                )
                print(
                    f"{name}: open tunnel + small request, median {median_gateway:.3f} ms via gateway vs "
                    f"{median_direct:.3f} ms direct, added {added:.3f} ms (goal < 0.100 ms)"
                )
            finally:
                gw.close()
        if os.geteuid() != 0:
            print("flood: skipped (playing another user needs root)")
        else:
            before = os.environ.get("BEFORE")
            if before:
                flood_section(
                    os.path.join(before, "bin", "ostrelin-proxy-gateway"), f"flood, gateway of {before}", upstreams
                )
            flood_section(GATEWAY, "flood, this gateway", upstreams)
    finally:
        for server in (bulk_proc, small_proc):
            server.kill()
            server.join()
        upstreams.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
