#!/usr/bin/env python3
"""The agent gateway against another local user (uid 4242): a request of his
carrying the user's own token is closed unread; connections he holds open,
each with one byte of a request, leave the user's calls answered; and when
he holds the gateway's saved port before the program starts (listening,
bound, connected from it, or with a connection from it just closed), the
program says who holds it."""
import json
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "processes"))
import processes  # noqa: E402
from linked_agent_gateway import (  # noqa: E402
    HOLD_CONNECTIONS,
    IDENTITY,
    TOKEN,
    Harness,
    LinkedAgentGatewayTest,
    linked_home,
)
from waiting import wait_until  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
OTHER_USER = ["setpriv", "--reuid=4242", "--regid=4242", "--clear-groups"]
FAILURE = "本机 MCP 服务无法启动，请关闭其他 Ostrelin 实例后重启客户端"

# Sends the request given second to the port given first and prints, as a
# JSON string, every byte that comes back until the connection ends.
SEND_REQUEST = """
import json, socket, sys
got = b""
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=30) as s:
    try:
        s.sendall(sys.argv[2].encode())
        while chunk := s.recv(65536):
            got += chunk
    except ConnectionResetError:
        pass
print(json.dumps(got.decode("latin-1")), flush=True)
"""


def mcp_request(port, message):
    body = json.dumps(message)
    return (
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\nContent-Type: application/json\r\n"
        "Content-Length: %d\r\nConnection: close\r\n\r\n%s" % (port, TOKEN, len(body.encode()), body)
    )


def as_other_user(test, program, *args, **kwargs):
    """`program` (Python text) run as uid 4242 with `args`, ended when the test ends."""
    proc = processes.start(OTHER_USER + [sys.executable, "-c", program] + [str(arg) for arg in args], 120, **kwargs)
    test.addCleanup(processes.stop, proc, 0)
    return proc


@unittest.skipUnless(os.geteuid() == 0, "playing another user needs root")
class AnotherUserAtTheGatewayTest(LinkedAgentGatewayTest):
    harness_binary = HARNESS

    def test_a_request_of_another_user_with_the_users_token_is_closed_unread(self):
        call = {"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "list_accounts"}}
        request = mcp_request(self.port, call)
        # The same request of the user's own is answered.
        own = subprocess.run(
            [sys.executable, "-c", SEND_REQUEST, str(self.port), request], capture_output=True, text=True, timeout=60
        )
        self.assertTrue(json.loads(own.stdout).startswith("HTTP/1.1 200 OK\r\n"), own.stdout)
        other = as_other_user(self, SEND_REQUEST, self.port, request, stdout=subprocess.PIPE, text=True)
        self.assertEqual(json.loads(other.stdout.readline()), "")
        told = "Ostrelin MCP listener: connection of another user (uid 4242)"
        wait_until(lambda: told in self.h.stderr_lines, what="the refusal on standard error")

    def test_connections_another_user_holds_open_leave_the_users_calls_answered(self):
        # More than the gateway serves at once, each with a request begun.
        holder = as_other_user(self, HOLD_CONNECTIONS, self.port, 600, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline(), b"holding\n")
        ping = mcp_request(self.port, {"jsonrpc": "2.0", "id": 7, "method": "ping"})
        call = mcp_request(
            self.port, {"jsonrpc": "2.0", "id": 8, "method": "tools/call", "params": {"name": "list_accounts"}}
        )
        for request in [ping] * 30 + [call]:
            with socket.create_connection(("127.0.0.1", self.port), timeout=30) as client:
                client.sendall(request.encode())
                received = b""
                while chunk := client.recv(65536):
                    received += chunk
            self.assertTrue(received.startswith(b"HTTP/1.1 200 OK\r\n"), received[:200])
        self.assertIsNone(holder.poll())  # still holding, not ended by a failure of its own


@unittest.skipUnless(os.geteuid() == 0, "playing another user needs root")
class SavedPortHeldByAnotherUserTest(unittest.TestCase):
    # Holds a port of 127.0.0.1 in the way given first ("listening", "a full
    # queue": listening with its queue taken by connections of its own that
    # it never accepts, "bound": bound without listening, "connected": a
    # connection from the port to a listener of its own, "closed": that
    # connection closed from the port's end first, which leaves it in
    # TIME_WAIT), prints the port and waits for the end of its input.
    HOLD = """
import socket, sys
held = socket.socket()
held.bind(("127.0.0.1", 0))
port = held.getsockname()[1]
if sys.argv[1] in ("connected", "closed"):
    far = socket.socket()
    far.bind(("127.0.0.1", 0))
    far.listen(8)
    held.connect(far.getsockname())
    taken = far.accept()[0]
    if sys.argv[1] == "closed":
        held.close()
        taken.close()
elif sys.argv[1] != "bound":
    held.listen(0 if sys.argv[1] == "a full queue" else 8)
queued = []
if sys.argv[1] == "a full queue":
    queued.append(socket.create_connection(("127.0.0.1", port), timeout=5))
    for _ in range(2):  # beyond the queue: never taken in
        waiting = socket.socket()
        waiting.setblocking(False)
        waiting.connect_ex(("127.0.0.1", port))
        queued.append(waiting)
print(port, flush=True)
sys.stdin.read()
"""

    def test_the_holder_is_named_on_standard_error_and_the_page_text_stays(self):
        holders = [
            ("listening", "held by another user (uid 4242)"),
            ("a full queue", "held by another user (uid 4242)"),
            ("bound", "held by another user (uid 4242)"),
            ("connected", "held by another user (uid 4242)"),
            ("closed", "held by a closed connection to another user's socket (uid 4242)"),
        ]
        for how, held in holders:
            with self.subTest(holder=how):
                holder = as_other_user(self, self.HOLD, how, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                self.addCleanup(holder.stdin.close)
                self.addCleanup(holder.stdout.close)
                port = int(holder.stdout.readline())
                home = linked_home(port)
                self.addCleanup(home.cleanup)
                store = os.path.join(home.name, "data", "com.ostrelin.desktop", "mcp-connections.json")
                with open(store) as f:
                    stored = f.read()
                h = Harness(HARNESS, home=home.name)
                self.addCleanup(h.close)
                self.assertEqual(h.call("mcp_heartbeat", {"identity": IDENTITY}), ("err", FAILURE))
                told = "Ostrelin MCP listener: the saved port %d is %s" % (port, held)
                wait_until(lambda: told in h.stderr_lines, what="the holder on standard error")
                with open(store) as f:
                    self.assertEqual(f.read(), stored)
                self.assertIsNone(holder.poll())


if __name__ == "__main__":
    unittest.main()
