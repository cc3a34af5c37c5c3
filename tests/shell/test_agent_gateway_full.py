#!/usr/bin/env python3
"""The agent gateway with every connection place taken. Held by an agent's
kept connections: a new connection takes the place of the oldest one, while
a tool call races onto that very connection. Whatever the race gives, a call
the front end ran reached its client; one that did not reach it was
answered 503 with "retry-after" and never ran, or found its connection
closed before it began. Taken by a crowd of new connections at once, each
writing its call as soon as it is open: every one is answered, with its
result or a 503 with "retry-after", none is closed without a byte, and no
call runs whose answer did not reach its client."""
import collections
import json
import os
import resource
import select
import selectors
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "processes"))
from linked_agent_gateway import LinkedAgentGatewayTest, FrontEnd, TOKEN  # noqa: E402
from waiting import wait_until  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
PLACES = 512  # connections the gateway serves at once
RACES = 400
CROWD = 3000  # connections opened at once, well beyond the places


def call_request(port, call_id, search):
    """The raw HTTP/1.1 request of a "list_accounts" call with `search`."""
    body = json.dumps(
        {
            "jsonrpc": "2.0",
            "id": call_id,
            "method": "tools/call",
            "params": {"name": "list_accounts", "arguments": {"search": search}},
        }
    ).encode()
    head = (
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n"
        "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % (port, TOKEN, len(body))
    )
    return head.encode() + body


def parsed_answer(data):
    """(status, lower-case headers, body) of the first whole answer in
    `data`, or None while it is not whole."""
    head, found, body = data.partition(b"\r\n\r\n")
    if not found:
        return None
    lines = head.decode("latin-1").split("\r\n")
    headers = dict(
        (name.strip().lower(), value.strip()) for name, _, value in (line.partition(":") for line in lines[1:])
    )
    if len(body) < int(headers.get("content-length", "0")):
        return None
    return int(lines[0].split()[1]), headers, body


class Crowd:
    """`count` connections opened at once without waiting for any, each
    writing its call as soon as it is open, and what each was answered."""

    def __init__(self, port, count, prefix):
        self.port = port
        self.selector = selectors.DefaultSelector()
        self.received = {}  # search -> bytes received
        self.ended = {}  # search -> the bytes it ended with
        self.unopened = collections.deque((n + 1, "%s-%d" % (prefix, n)) for n in range(count))  # (call id, search)

    def open(self, call_id, search):
        client = socket.socket()
        client.setblocking(False)
        client.connect_ex(("127.0.0.1", self.port))
        self.selector.register(client, selectors.EVENT_WRITE, (call_id, search))

    def run(self, timeout):
        """Opens the connections one after another and writes each call once
        its connection is open, between one opening and the next (opened all
        first, on a starved machine the first would stay silent longer than
        the gateway waits for the request of a connection it has no place
        for), and reads until every connection has its whole answer or has
        ended."""
        deadline = time.monotonic() + timeout
        while (self.unopened or self.selector.get_map()) and time.monotonic() < deadline:
            if self.unopened:
                self.open(*self.unopened.popleft())
            for key, events in self.selector.select(timeout=0 if self.unopened else 1):
                call_id, search = key.data
                if events & selectors.EVENT_WRITE:
                    failed = key.fileobj.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
                    if failed:
                        self.end(key.fileobj, search, b"connect failed: %d" % failed)
                        continue
                    key.fileobj.sendall(call_request(self.port, call_id, search))  # small: goes at once
                    self.received[search] = b""
                    self.selector.modify(key.fileobj, selectors.EVENT_READ, key.data)
                    continue
                try:
                    chunk = key.fileobj.recv(65536)
                except ConnectionResetError:
                    chunk = b""
                self.received[search] += chunk
                if not chunk or parsed_answer(self.received[search]):
                    self.end(key.fileobj, search, self.received[search])
        for key in list(self.selector.get_map().values()):
            self.end(key.fileobj, key.data[1], b"no answer in time")
        for _, search in self.unopened:
            self.ended[search] = b"not opened in time"

    def end(self, client, search, received):
        self.selector.unregister(client)
        client.close()
        self.ended[search] = received


class RecordingFrontEnd(FrontEnd):
    """Answers like the echoing front end and records the "search" of each call it runs."""

    def __init__(self, harness):
        super().__init__(harness)
        self.ran = []

    def answer(self, request):
        self.ran.append(request["arguments"].get("search"))
        return super().answer(request)


class Agent:
    """One kept-alive connection of an agent, spoken to in raw HTTP/1.1."""

    def __init__(self, port):
        self.port = port
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def send(self, message):
        body = json.dumps(message).encode()
        head = (
            "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n"
            "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % (self.port, TOKEN, len(body))
        )
        self.socket.sendall(head.encode() + body)

    def answer(self):
        """(status, headers, body) of the next answer, or None when the
        connection closed before any byte of one came."""
        data = b""
        while True:
            try:
                chunk = self.socket.recv(65536)
            except ConnectionResetError:
                chunk = b""
            data += chunk
            head, found, body = data.partition(b"\r\n\r\n")
            if found:
                lines = head.decode("latin-1").split("\r\n")
                headers = dict(
                    (name.strip().lower(), value.strip())
                    for name, _, value in (line.partition(":") for line in lines[1:])
                )
                if len(body) >= int(headers.get("content-length", "0")) or not chunk:
                    return int(lines[0].split()[1]), headers, body
            if not chunk:
                self.socket.close()
                return None if not data else (0, {}, data)

    def ping(self):
        self.send({"jsonrpc": "2.0", "id": 0, "method": "ping"})
        return self.answer()

    def close(self):
        self.socket.close()


def ended(agents):
    """The first of `agents` whose connection the gateway has ended, or None."""
    readable, _, _ = select.select([agent.socket for agent in agents], [], [], 0)
    return next((agent for agent in agents if agent.socket in readable and agent.answer() is None), None)


class AgentGatewayFullTest(LinkedAgentGatewayTest):
    harness_binary = HARNESS
    front_end = RecordingFrontEnd

    def setUp(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
        self.agents = []
        self.addCleanup(lambda: [agent.close() for agent in self.agents])

    def kept_agent(self):
        """A new connection, answered once so that the gateway keeps it for its next request."""
        agent = Agent(self.port)
        self.agents.append(agent)
        status, _, body = agent.ping()
        self.assertEqual((status, json.loads(body)), (200, {"id": 0, "jsonrpc": "2.0", "result": {}}))
        return agent

    def test_a_call_on_a_connection_whose_place_goes_is_answered_or_never_run(self):
        kept = [self.kept_agent() for _ in range(PLACES)]  # oldest first
        outcomes = {}
        for race in range(RACES):
            victim = kept.pop(0)
            search = "race-%d" % race
            call = {
                "jsonrpc": "2.0",
                "id": race + 1,
                "method": "tools/call",
                "params": {"name": "list_accounts", "arguments": {"search": search}},
            }
            # Both orders, so that the new connection comes just before and just after the call.
            if race % 2:
                victim.send(call)
                newcomer = Agent(self.port)
            else:
                newcomer = Agent(self.port)
                victim.send(call)
            self.agents.append(newcomer)
            answer = victim.answer()
            if answer is None:
                outcomes[search] = "closed"
            elif answer[0] == 503:
                self.assertEqual(answer[1].get("retry-after"), "1", answer)
                outcomes[search] = "refused"
            else:
                status, _, body = answer
                self.assertEqual(status, 200, answer)
                self.assertEqual(json.loads(body)["id"], race + 1)
                outcomes[search] = "answered"
                # The call kept its place, so another kept connection made room.
                closed = wait_until(lambda: ended(kept), timeout=10, what="a kept connection to be closed")
                kept.remove(closed)
                kept.append(victim)
            self.assertEqual(newcomer.ping()[0], 200)
            kept.append(newcomer)

        # Calls run one at a time: once this one is answered, every call the races left has run.
        last = kept[-1]
        last.send({"jsonrpc": "2.0", "id": 0, "method": "tools/call", "params": {"name": "list_accounts"}})
        self.assertEqual(last.answer()[0], 200)

        unanswered = sorted(search for search in self.front.ran if outcomes.get(search, "answered") != "answered")
        self.assertEqual(unanswered, [], "calls run without their answer reaching the agent")
        print("races: %s" % {kind: list(outcomes.values()).count(kind) for kind in ("answered", "refused", "closed")})
        self.assertIn("answered", outcomes.values())

    def test_a_crowd_of_calls_at_once_is_each_answered_or_told_to_come_back(self):
        crowd = Crowd(self.port, CROWD, "crowd")
        crowd.run(timeout=120)
        outcomes = {"answered": [], "refused": [], "unanswered": []}
        for search, received in crowd.ended.items():
            answer = parsed_answer(received)
            if answer and answer[0] == 503 and answer[1].get("retry-after") == "1":
                outcomes["refused"].append(search)
            elif answer and answer[0] == 200 and "result" in json.loads(answer[2]):
                outcomes["answered"].append((search, json.loads(answer[2])["result"]))
            else:
                outcomes["unanswered"].append((search, received[:200]))
        self.assertEqual(outcomes["unanswered"], [])
        self.assertEqual(len(crowd.ended), CROWD)
        # A call the front end ran came back to its client with its result.
        ran = set(search for search in self.front.ran if search and search.startswith("crowd-"))
        results = set(
            json.loads(result["content"][0]["text"])["arguments"]["search"]
            for _, result in outcomes["answered"]
            if not result.get("isError")
        )
        counts = {kind: len(ended) for kind, ended in outcomes.items()}
        print("crowd of %d: %s, of the answered %d run" % (CROWD, counts, len(ran)))
        self.assertEqual(sorted(ran - results), [], "calls run without their answer reaching the agent")
        self.assertTrue(ran)


if __name__ == "__main__":
    unittest.main()
