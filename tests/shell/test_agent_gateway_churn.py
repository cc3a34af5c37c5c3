#!/usr/bin/env python3
"""The agent gateway under connection churn from local processes without a
token: garbage heads, oversized lengths, half-sent heads and abrupt closes
from several clients at once, and a crowd of refused connections held open.
An agent with its token is answered all the while."""
import heapq
import http.client
import itertools
import json
import resource
import socket
import struct
import sys
import threading
import time
import unittest

from linked_agent_gateway import LinkedAgentGatewayTest, TOKEN

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
# Long enough for each client to go through every combination of head,
# read, lifetime and close below (every 210 connections), connections of the
# longest lifetime ending all the while.
CHURN_SECONDS = 15
CLIENTS = 4
RATE_PER_CLIENT = 25  # connections a second, so about 100 in all
# How long a client keeps each connection before it closes it: around the
# time the gateway gives a refused connection to drain, so that closes meet
# the gateway's own timeouts.
LIFETIMES = [3.0, 4.5, 4.9, 5.0, 5.1, 5.5, 7.0]


def reset(client):
    """Closes with a reset instead of an orderly end."""
    client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    client.close()


class AgentGatewayChurnTest(LinkedAgentGatewayTest):
    harness_binary = HARNESS

    def tools_list(self):
        """An agent's "tools/list": its status, or the failure that kept it from an answer."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(
                "POST",
                "/mcp",
                '{"jsonrpc":"2.0","id":1,"method":"tools/list"}',
                {"Authorization": "Bearer " + TOKEN, "Content-Type": "application/json"},
            )
            answer = connection.getresponse()
            body = answer.read()
            if answer.status == 200 and len(json.loads(body)["result"]["tools"]) != 29:
                return "incomplete catalogue"
            return answer.status
        except OSError as error:
            return repr(error)
        finally:
            connection.close()

    def hostile_heads(self):
        host = b"Host: 127.0.0.1:%d\r\n" % self.port
        # Each head, and whether the gateway answers it at once.
        return [
            (b"\x16\x03\x01\x00\xa5\x01\x00 not http at all\r\n\r\n", True),
            (
                b"POST /mcp HTTP/1.1\r\n"
                + host
                + b"Content-Type: application/json\r\nContent-Length: 99999999\r\n\r\n{",
                True,
            ),
            (b"POST /api/v1/accounts HTTP/1.1\r\n" + host + b"Content-Length: 99999999\r\n\r\n", True),
            (b"POST /mcp HTTP/1.1\r\n" + host + b"Content-Le", False),  # half sent
            (b"", False),
        ]

    def churn(self, until, failures):
        """One hostile client: opens connections at its rate, sends one of the
        heads, reads some of the answers, and closes each connection after its
        lifetime, every other one with a reset."""
        kept = []  # (close at, order, socket)
        order = itertools.count()
        heads = itertools.cycle(self.hostile_heads())
        lifetimes = itertools.cycle(LIFETIMES)
        closes = itertools.cycle([reset, socket.socket.close])
        reads = itertools.cycle([False, False, True])
        next_at = time.monotonic()
        while time.monotonic() < until:
            head, answered = next(heads)
            try:
                client = socket.create_connection(("127.0.0.1", self.port), timeout=5)
                if head:
                    client.sendall(head)
                if next(reads) and answered:
                    client.recv(256)
                heapq.heappush(kept, (time.monotonic() + next(lifetimes), next(order), client))
            except OSError as error:
                failures.append(repr(error))
            while kept and kept[0][0] <= time.monotonic():
                next(closes)(heapq.heappop(kept)[2])
            next_at += 1 / RATE_PER_CLIENT
            time.sleep(max(0.0, next_at - time.monotonic()))  # keeps the rate, waits for nothing
        for _, _, client in kept:
            reset(client)

    def test_churn_leaves_the_gateway_serving(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
        until = time.monotonic() + CHURN_SECONDS
        churn_failures = []
        clients = [threading.Thread(target=self.churn, args=(until, churn_failures)) for _ in range(CLIENTS)]
        for client in clients:
            client.start()
        during = []
        while time.monotonic() < until and self.h.proc.poll() is None:
            during.append(self.tools_list())
        for client in clients:
            client.join(timeout=CHURN_SECONDS + 30)
        diagnostics = "\n".join(self.h.stderr_lines[-20:])
        self.assertIsNone(self.h.proc.poll(), "the program ended:\n" + diagnostics)
        self.assertTrue(during)
        self.assertEqual([answer for answer in during if answer != 200], [], diagnostics)
        self.assertEqual(self.tools_list(), 200)
        self.assertEqual(self.h.call("health")[0], "ok")
        # The listener accepted the hostile clients to the end.
        self.assertEqual(churn_failures, [], diagnostics)

    def test_held_refusals_leave_room_for_an_agent(self):
        host = b"Host: 127.0.0.1:%d\r\n" % self.port
        refused = [
            (b"HTTP/1.1 413", b"POST /mcp HTTP/1.1\r\n" + host + b"Content-Length: 99999999\r\n\r\n"),
            (b"HTTP/1.1 400", b"GET / HTTP/1.1\r\nno colon in this line\r\n\r\n"),
        ]
        held = []
        try:
            # More refused connections than the gateway serves at once, each
            # left open after its answer.
            for status, head in itertools.islice(itertools.cycle(refused), 600):
                client = socket.create_connection(("127.0.0.1", self.port), timeout=30)
                client.sendall(head)
                held.append(client)
                answer = client.recv(64)
                self.assertTrue(answer.startswith(status), (len(held), answer))
            self.assertEqual(self.tools_list(), 200)
        finally:
            for client in held:
                client.close()
        self.assertEqual(self.tools_list(), 200)


if __name__ == "__main__":
    unittest.main()
