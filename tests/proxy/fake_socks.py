"""A scripted SOCKS5 server for byte-level cases no real proxy produces: it
records what the gateway sends and answers each step as told."""
import socket
import threading


def recv_exactly(conn, n):
    data = b""
    while len(data) < n:
        part = conn.recv(n - len(data))
        if not part:
            raise ConnectionError("closed")
        data += part
    return data


class FakeSocks:
    def __init__(self, method_reply=None, auth_reply=b"\x01\x00", connect_reply=b"\x05\x00\x00\x01" + bytes(6)):
        self.method_reply = method_reply  # None: echo the offered method
        self.auth_reply = auth_reply
        self.connect_reply = connect_reply
        self.sessions = []  # per connection: {"greeting", "auth", "connect", "after"}
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.conns = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        try:
            while True:
                conn, _ = self.sock.accept()
                self.conns.append(conn)
                threading.Thread(target=self._serve, args=(conn,), daemon=True).start()
        except OSError:
            pass

    def _serve(self, conn):
        session = {"after": b""}
        self.sessions.append(session)
        try:
            session["greeting"] = recv_exactly(conn, 3)
            method = session["greeting"][2]
            conn.sendall(self.method_reply if self.method_reply is not None else bytes([5, method]))
            if method == 2:
                head = recv_exactly(conn, 2)
                user = recv_exactly(conn, head[1])
                plen = recv_exactly(conn, 1)
                session["auth"] = head + user + plen + recv_exactly(conn, plen[0])
                conn.sendall(self.auth_reply)
            request = recv_exactly(conn, 4)
            kind = request[3]
            if kind == 1:
                request += recv_exactly(conn, 6)
            elif kind == 4:
                request += recv_exactly(conn, 18)
            else:
                length = recv_exactly(conn, 1)
                request += length + recv_exactly(conn, length[0] + 2)
            session["connect"] = request
            conn.sendall(self.connect_reply)
            while True:
                part = conn.recv(65536)
                if not part:
                    break
                session["after"] += part
        except (ConnectionError, OSError):
            pass

    def close(self):
        self.sock.close()
        for conn in self.conns:
            conn.close()
