"""A harness home whose agent gateway knows one token, and a scripted front
end that answers the gateway's queued tool requests through the harness."""
import json
import os
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
from harness_client import Harness  # noqa: E402,F401

TOKEN = "c" * 64
IDENTITY = {"userId": "user-1", "organizationId": "org-1"}

# Holds the number of connections given second to the port given first,
# each having sent one byte of a request, and opens another in place of each
# one that closes, until standard input ends; "holding" once all are open.
HOLD_CONNECTIONS = """
import resource, select, socket, sys
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
port, count = int(sys.argv[1]), int(sys.argv[2])
watch, held = select.poll(), {}
def hold():
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.sendall(b"P")
    except OSError:
        return
    held[s.fileno()] = s
    watch.register(s, select.POLLIN)
while len(held) < count:
    hold()
print("holding", flush=True)
watch.register(sys.stdin, select.POLLIN)
while True:
    ready = [fd for fd, _ in watch.poll(1000)]
    if sys.stdin.fileno() in ready:
        break
    for fd in ready:
        watch.unregister(fd)
        held.pop(fd).close()
    while len(held) < count:
        hold()
"""


def linked_home(port=0):
    """A harness home whose connection store links TOKEN to IDENTITY and saves `port`."""
    home = tempfile.TemporaryDirectory(prefix="ostrelin-rest-")
    data = os.path.join(home.name, "data", "com.ostrelin.desktop")
    os.makedirs(data)
    with open(os.path.join(data, "mcp-connections.json"), "w") as store:
        json.dump({"port": port, "links": {"api": {"token": TOKEN, "identity": IDENTITY}}}, store)
    return home


def agent_gateway_port(home):
    with open(os.path.join(home, "data", "com.ostrelin.desktop", "mcp-connections.json")) as store:
        return json.load(store)["port"]


class FrontEnd(threading.Thread):
    """Keeps IDENTITY signed in, polls the queue through the harness and
    answers each request with `answer(request)` (by default a finished result
    echoing the tool and its arguments)."""

    def __init__(self, harness):
        super().__init__(daemon=True)
        self.h = harness
        self.running = True

    def answer(self, request):
        return {"state": "finished", "output": {"tool": request["tool"], "arguments": request["arguments"]}}

    def run(self):
        while self.running:
            self.h.call("mcp_heartbeat", {"identity": IDENTITY})
            kind, request = self.h.call("mcp_next_request")
            if kind == "ok" and request:
                self.h.call("mcp_complete", {"requestId": request["requestId"], "result": self.answer(request)})


class LinkedAgentGatewayTest(unittest.TestCase):
    """A harness (the program `harness_binary`) on a linked home for the whole
    class, its gateway's port, and a running `front_end` (a FrontEnd class)
    that keeps IDENTITY signed in."""

    harness_binary = None
    front_end = FrontEnd

    @classmethod
    def setUpClass(cls):
        cls.home = linked_home()
        cls.h = Harness(cls.harness_binary, home=cls.home.name)
        assert cls.h.call("mcp_heartbeat", {"identity": IDENTITY}) == ("ok", None)
        cls.port = agent_gateway_port(cls.home.name)
        cls.front = cls.front_end(cls.h)
        cls.front.start()

    @classmethod
    def tearDownClass(cls):
        cls.front.running = False
        cls.front.join(timeout=30)
        cls.h.close()
        cls.home.cleanup()
