#!/usr/bin/env python3
"""Requests the agent gateway takes apart exactly as sent, in raw HTTP: a
HEAD request's answer without a body, a request naming its Host or its
credential twice (also with a body beyond the limit), and the REST routes
of tabs, dialogs and downloads, each taking only the members its entry of
the API document lists."""
import json
import socket
import sys
import unittest

from linked_agent_gateway import LinkedAgentGatewayTest, TOKEN

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
ID = "6f1c2a5e-93b4-4f0a-8d3e-0c7b9a1e2f34"
ACCOUNT = "/api/v1/accounts/" + ID
PING = '{"jsonrpc":"2.0","id":1,"method":"ping"}'


class AgentGatewayRequestsTest(LinkedAgentGatewayTest):
    harness_binary = HARNESS

    def exchange(self, method, target, fields, body=""):
        """Sends one request with exactly the header lines `fields` (after
        its Host and Authorization lines unless those are given), and reads
        until the gateway closes: (status, headers, everything after the head)."""
        if not any(name.lower() == "host" for name, _ in fields):
            fields = [("Host", "127.0.0.1:%d" % self.port)] + fields
        if not any(name.lower() == "authorization" for name, _ in fields):
            fields = [("Authorization", "Bearer " + TOKEN)] + fields
        if body:
            fields = fields + [("Content-Type", "application/json"), ("Content-Length", str(len(body.encode())))]
        head = "%s %s HTTP/1.1\r\n" % (method, target)
        head += "".join("%s: %s\r\n" % field for field in fields + [("Connection", "close")]) + "\r\n"
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as client:
            client.sendall(head.encode() + body.encode())
            received = b""
            while chunk := client.recv(65536):
                received += chunk
        head, _, rest = received.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = {
            name.strip().lower(): value.strip() for name, _, value in (line.partition(":") for line in lines[1:])
        }
        return int(lines[0].split()[1]), headers, rest

    def test_head_and_repeated_fields(self):
        host = ("Host", "127.0.0.1:%d" % self.port)
        bearer = ("Authorization", "Bearer " + TOKEN)
        oversized = ("Content-Length", "600000")
        # (method, target, header lines, body, status, what follows the head)
        cases = [
            ("HEAD", "/api/v1/accounts", [], "", 405, b""),
            ("HEAD", "/api/v1/docs", [], "", 405, b""),
            ("HEAD", "/mcp", [], "", 405, b""),
            ("HEAD", "/elsewhere", [], "", 404, b""),
            ("GET", "/api/v1/accounts", [host, ("Host", "127.0.0.1:1")], "", 400, b"bad request"),
            ("POST", "/mcp", [host, ("Host", "127.0.0.1:1")], PING, 400, b"bad request"),
            ("GET", "/api/v1/accounts", [bearer, ("Authorization", "Bearer other")], "", 400, b"bad request"),
            ("POST", "/mcp", [bearer, ("Authorization", "Bearer other")], PING, 400, b"bad request"),
            ("POST", "/mcp", [bearer, ("authorization", "Bearer " + TOKEN)], PING, 400, b"bad request"),
            # The repeated field is refused before the declared length is looked at.
            ("POST", "/mcp", [host, ("Host", "127.0.0.1:1"), oversized], "", 400, b"bad request"),
            (
                "POST",
                "/api/v1/sessions",
                [bearer, ("Authorization", "Bearer other"), oversized],
                "",
                400,
                b"bad request",
            ),
            ("POST", "/mcp", [oversized], "", 413, b"request body too large"),
        ]
        for method, target, fields, body, status, after_head in cases:
            with self.subTest(method=method, target=target, fields=fields):
                got_status, headers, rest = self.exchange(method, target, fields, body)
                self.assertEqual((got_status, rest), (status, after_head))
        # A HEAD answer tells the length its body would have.
        _, headers, _ = self.exchange("HEAD", "/api/v1/accounts", [])
        body = '{"error":{"code":"method_not_allowed","message":"不支持的 HTTP 方法"}}'.encode()
        self.assertEqual((headers["content-length"], headers["allow"]), (str(len(body)), "GET"))

    def test_browser_operation_routes_take_only_their_members(self):
        refused = (400, {"error": {"code": "invalid_arguments", "message": "Invalid browser arguments"}})

        def ran(tool, arguments):
            return 200, {"data": {"tool": tool, "arguments": dict(arguments, accountId=ID)}}

        # (method, target, body, answer)
        cases = [
            ("GET", ACCOUNT + "/browser/tabs?tabId=2", "", refused),
            ("GET", ACCOUNT + "/browser/dialog?dialogId=d", "", refused),
            ("POST", ACCOUNT + "/browser/dialog/dismiss", '{"dialogId":"d","promptText":"x"}', refused),
            ("GET", ACCOUNT + "/browser/downloads?timeoutMs=5", "", refused),
            ("GET", ACCOUNT + "/browser/downloads/7?timeoutMs=5", "", refused),
            ("GET", ACCOUNT + "/browser/dialog?tabId=2", "", ran("browser_dialog", {"action": "inspect", "tabId": 2})),
            (
                "POST",
                ACCOUNT + "/browser/dialog/accept",
                '{"dialogId":"d","promptText":"x","tabId":2}',
                ran("browser_dialog", {"action": "accept", "dialogId": "d", "promptText": "x", "tabId": 2}),
            ),
            (
                "POST",
                ACCOUNT + "/browser/downloads/7/wait",
                '{"timeoutMs":5}',
                ran("browser_downloads", {"action": "wait", "downloadId": 7, "timeoutMs": 5}),
            ),
        ]
        for method, target, body, answer in cases:
            with self.subTest(method=method, target=target, body=body):
                status, _, rest = self.exchange(method, target, [], body)
                self.assertEqual((status, json.loads(rest)), answer)


if __name__ == "__main__":
    unittest.main()
