#!/usr/bin/env python3
"""The agent gateway against hostile callers on this machine: JSON nested
past the limit on both interfaces, and floods of idle and dripping
connections without a token. After each, the gateway still answers."""
import http.client
import json
import os
import resource
import socket
import subprocess
import sys
import time
import unittest

from linked_agent_gateway import HOLD_CONNECTIONS, LinkedAgentGatewayTest, TOKEN, FrontEnd

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "processes"))
import processes  # noqa: E402
from waiting import wait_until  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
LIMIT = 4096  # deepest nesting of arrays and objects accepted
# The front end's requests carry the deep arguments; reading them back needs room.
sys.setrecursionlimit(4 * LIMIT)


def nested(depth):
    """Objects nested `depth` deep; past the limit, arrays (shorter, so the
    body stays under the gateway's size limit)."""
    if depth > LIMIT:
        return '{"k":' + "[" * (depth - 1) + "]" * (depth - 1) + "}"
    return '{"k":' * depth + "0" + "}" * depth


def graph_arguments(layout_depth):
    """validate_automation_script's arguments, the graph's free "layout" nested `layout_depth` deep."""
    return (
        '{"name":"n","platform":"p","graph":{"schemaVersion":1,"entry":"a","nodes":[{"id":"a","type":"t",'
        '"version":1,"config":{},"next":{}}],"layout":%s}}' % nested(layout_depth)
    )


def mcp_body(body_depth):
    # body, params, arguments and graph hold the layout
    return (
        '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"validate_automation_script",'
        '"arguments":%s}}' % graph_arguments(body_depth - 4)
    )


def rest_body(body_depth):
    return graph_arguments(body_depth - 2)  # the body and the graph hold the layout


# The gateway's places to serve in and the connections without one it holds at once.
PLACES, PLACELESS = 512, 4096
# How many connections a gateway within those limits may hold beyond them
# while a flood comes: those it has taken and not yet placed or sent away, and
# those it has sent away and not yet closed. That is a couple of batches of
# accepts (16 each at most) and what its threads are in the middle of when a
# busy machine stops them: up to 33 on two busy CPUs. A gateway holding a
# descriptor per staller holds the whole flood, 1,500 beyond them.
IN_FLIGHT = PLACES // 2


def open_files_limit(pid):
    with open(f"/proc/{pid}/limits") as limits:
        return int(next(line.split()[3] for line in limits if line.startswith("Max open files")))


def sockets_of(pid):
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            count += os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:")
        except FileNotFoundError:
            pass  # closed meanwhile
    return count


def answered(port):
    """Whether a request on a new connection to `port` gets an answer (its
    connection was taken in after every one made before it)."""
    with socket.create_connection(("127.0.0.1", port), timeout=60) as client:
        client.sendall(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        try:
            return client.recv(64).startswith(b"HTTP/1.1 ")
        except ConnectionResetError:
            return False


def answer_head(client):
    """(status, lower-case header fields) of the answer that comes on
    `client`, or what came before it closed or went silent for its timeout."""
    data = b""
    while b"\r\n\r\n" not in data:
        try:
            chunk = client.recv(4096)
        except (ConnectionResetError, TimeoutError) as error:
            return repr(error), data
        if not chunk:
            return "closed", data
        data += chunk
    lines = data.partition(b"\r\n\r\n")[0].decode("latin-1").split("\r\n")
    fields = {name.strip().lower(): value.strip() for name, _, value in (line.partition(":") for line in lines[1:])}
    return lines[0], fields


def refusal_of(answer):
    """Why `answer` (of answer_head) refuses a request that has no token:
    "unauthorized", "no place" (503 with "retry-after"), or None when it
    does not refuse it."""
    status, fields = answer
    if status == "HTTP/1.1 401 Unauthorized":
        return "unauthorized"
    if status == "HTTP/1.1 503 Service Unavailable" and fields.get("retry-after") == "1":
        return "no place"
    return None


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


class Validator(FrontEnd):
    def answer(self, request):
        return {"state": "finished", "output": {"valid": True}}


class AgentGatewayLimitsTest(LinkedAgentGatewayTest):
    harness_binary = HARNESS
    front_end = Validator

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        try:
            all_headers = {"Authorization": "Bearer " + TOKEN, "Content-Type": "application/json"}
            all_headers.update(headers or {})
            connection.request(method, path, body=body, headers=all_headers)
            answer = connection.getresponse()
            return answer.status, answer.read()
        finally:
            connection.close()

    def assert_answering(self):
        status, body = self.request("POST", "/mcp", '{"jsonrpc":"2.0","id":2,"method":"tools/list"}')
        self.assertEqual(status, 200)
        self.assertEqual(len(json.loads(body)["result"]["tools"]), 29)

    def test_nesting_at_the_limit_passes_and_past_it_is_refused(self):
        parse_error = {"error": {"code": -32700, "message": "Parse error"}, "id": None, "jsonrpc": "2.0"}
        invalid_json = {"error": {"code": "invalid_json", "message": "Expected a JSON object"}}
        validated = {"content": [{"text": '{"valid":true}', "type": "text"}]}
        cases = [
            ("/mcp", mcp_body(LIMIT), 200, {"id": 1, "jsonrpc": "2.0", "result": validated}),
            ("/mcp", mcp_body(LIMIT + 1), 200, parse_error),
            ("/mcp", mcp_body(90_000), 200, parse_error),
            ("/api/v1/automation/scripts/validate", rest_body(LIMIT), 200, {"data": {"valid": True}}),
            ("/api/v1/automation/scripts/validate", rest_body(LIMIT + 1), 400, invalid_json),
            ("/api/v1/automation/scripts/validate", rest_body(60_000), 400, invalid_json),
        ]
        for path, body, status, answer in cases:
            with self.subTest(path=path, size=len(body)):
                got_status, got_body = self.request("POST", path, body)
                self.assertEqual((got_status, json.loads(got_body)), (status, answer))
                self.assert_answering()

    def test_the_listener_queues_as_many_handshakes_as_the_system_allows(self):
        # A shorter queue than the system's drops the handshakes of the
        # user's own agents while someone else floods the port.
        with open("/proc/sys/net/core/somaxconn") as f:
            most = min(int(f.read()), socket.SOMAXCONN)
        listed = subprocess.run(
            ["ss", "-Hltn", "sport = :%d" % self.port], capture_output=True, text=True, timeout=30, check=True
        )
        # State, Recv-Q, Send-Q (a listener's queue length), local, peer.
        self.assertEqual([line.split()[2] for line in listed.stdout.splitlines()], [str(most)])

    def test_idle_and_dripping_connections_leave_the_gateway_answering(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < 8192:
            self.skipTest("the descriptor limit is too low for the flood")
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
        began = time.monotonic()
        before = resident_kib(self.h.proc.pid)
        head = (
            b"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n"
            b"Content-Length: 524287\r\n\r\n" % self.port
        )
        dripping, idle = [], []
        try:
            # Bodies just under the limit, without a token: refused on their
            # heads, so the gateway never holds their bodies.
            for _ in range(1500):
                client = socket.create_connection(("127.0.0.1", self.port), timeout=30)
                client.sendall(head + b" " * 4096)
                dripping.append(client)
            # Each is refused without its request running: 401 for its
            # missing token, or 503 with "retry-after" when it holds no place
            # to be served in (every place was busy as it came, or a newer
            # connection took its place before its head was read, as on a
            # starved machine).
            answers = [answer_head(client) for client in dripping]
            refusals = [refusal_of(answer) for answer in answers]
            print(
                "dripping: %d refused 401, %d refused 503 without a place"
                % (refusals.count("unauthorized"), refusals.count("no place"))
            )
            unrefused = [(n, answer) for n, (answer, refused) in enumerate(zip(answers, refusals)) if not refused]
            self.assertEqual(
                unrefused[:5],
                [],
                "%d of %d neither refused for their token nor for want of a place" % (len(unrefused), len(dripping)),
            )
            for client in dripping:
                try:
                    client.sendall(b" " * 65536)
                except OSError:
                    pass  # closed by the gateway after its answer
            # Connections that never send a byte.
            for _ in range(2000):
                idle.append(socket.create_connection(("127.0.0.1", self.port), timeout=30))
            self.assert_answering()
            self.assertEqual(self.h.call("health")[0], "ok")
            grown_mib = (resident_kib(self.h.proc.pid) - before) / 1024
            print("gateway flood: resident memory grew by %.1f MiB in %.1f s" % (grown_mib, time.monotonic() - began))
            self.assertLess(grown_mib, 100)
        finally:
            for client in dripping + idle:
                client.close()
        self.assert_answering()

    def test_a_flood_of_connections_each_with_a_byte_holds_no_descriptor_beyond_the_limits(self):
        # The user's own process holds more connections than the gateway has
        # places and lets wait without one, each having sent one byte of a
        # request: the gateway closes those beyond the two limits rather than
        # hold a descriptor each for the time a request head may take.
        flood = PLACES + PLACELESS + 1500
        if min(resource.getrlimit(resource.RLIMIT_NOFILE)[1], open_files_limit(self.h.proc.pid)) < flood + 1000:
            self.skipTest("the descriptor limits are too low for the flood")
        before = sockets_of(self.h.proc.pid)  # the listener's and the program's own
        holder = processes.start(
            [sys.executable, "-c", HOLD_CONNECTIONS, str(self.port), str(flood)],
            120,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
        )
        # Whatever becomes of the test, the next one finds the gateway without
        # the flood: on a slow machine it still holds thousands of the flood's
        # connections for a while after their process has ended, and a newcomer
        # then finds every place busy.
        self.addCleanup(wait_until, lambda: sockets_of(self.h.proc.pid) < 64, 60, "the flood's connections to close")
        self.addCleanup(holder.stdout.close)
        self.addCleanup(processes.stop, holder, 0)
        self.assertEqual(holder.stdout.readline(), b"holding\n")
        # Each time a connection made after the flood's is answered, the
        # gateway has taken in the flood's connections made before it (those
        # sent away are opened again at once).
        held = []
        for _ in range(5):
            wait_until(lambda: answered(self.port), 30, "an answer after the flood")
            held.append(sockets_of(self.h.proc.pid) - before)
        print("descriptor flood: %s connections held, the limits %d" % (held, PLACES + PLACELESS))
        self.assertLessEqual(max(held), PLACES + PLACELESS + IN_FLIGHT, held)
        holder.stdin.close()
        holder.wait(30)
        wait_until(lambda: sockets_of(self.h.proc.pid) < 64, 30, "the flood's connections to close")
        self.assert_answering()


if __name__ == "__main__":
    unittest.main()
