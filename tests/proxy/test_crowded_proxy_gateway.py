#!/usr/bin/env python3
"""One client of an account's proxy gateway opening far more tunnels than the
gateway's ceiling, in a program with 1,024 descriptors: the rest of the
program still has its own (an agent call, a second account's start) and the
account's browser still gets new tunnels."""
import http.client
import json
import os
import resource
import selectors
import socket
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "shell"))
sys.path.insert(0, os.path.join(HERE, "..", "runtime"))
from linked_agent_gateway import IDENTITY, TOKEN, agent_gateway_port, linked_home  # noqa: E402
from runtime_fixtures import Harness, account_request, fake_browser  # noqa: E402
from upstreams import Origin, SilentServer, Upstreams  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
DESCRIPTORS = 1024
TUNNELS = 700  # two descriptors each in the program: more than it has
# The gateway's answer to the whole flood comes well within this even on busy CPUs.
FLOOD_SETTLES = 120

# Notes the proxy server it was given (one line a start), then sleeps.
NOTING_BROWSER = (
    'for a in "$@"; do case "$a" in --proxy-server=*) echo "${a#--proxy-server=}" '
    '>> "$(dirname "$0")/proxies";; esac; done\nexec sleep {marker}'
)


class CrowdedProxyGatewayTest(unittest.TestCase):
    def setUp(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < 4 * TUNNELS:
            self.skipTest("the descriptor limit is too low for the tunnels")
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))
        self.upstreams = Upstreams()
        self.addCleanup(self.upstreams.close)
        self.check = Origin("127.0.0.1", "check-host")
        self.addCleanup(self.check.close)
        self.silent = SilentServer()
        self.addCleanup(self.silent.close)
        home = linked_home()
        self.addCleanup(home.cleanup)
        self.home = home.name
        self.browser, _ = fake_browser(self.home, NOTING_BROWSER)
        limited = os.path.join(self.home, "harness")
        with open(limited, "w") as f:
            f.write(f"#!/bin/sh\nexec prlimit --nofile={DESCRIPTORS}:{DESCRIPTORS} {os.path.abspath(HARNESS)}\n")
        os.chmod(limited, 0o700)
        self.h = Harness(
            limited,
            home=self.home,
            env={"OSTRELIN_BROWSER_PATH": self.browser, "OSTRELIN_TEST_CHECK_PORT": str(self.check.port)},
        )
        self.addCleanup(self.h.close)

    def start(self, account):
        request = account_request(self.home, account)
        request["connection"] = self.upstreams.connection("socks5")
        return self.h.call("start_account", {"request": request})

    def agent_call(self):
        connection = http.client.HTTPConnection("127.0.0.1", agent_gateway_port(self.home), timeout=20)
        try:
            connection.request(
                "POST",
                "/mcp",
                '{"jsonrpc":"2.0","id":1,"method":"tools/list"}',
                {"Authorization": "Bearer " + TOKEN, "Content-Type": "application/json"},
            )
            answer = connection.getresponse()
            return answer.status, len(json.loads(answer.read())["result"]["tools"])
        finally:
            connection.close()

    def wait_for_the_gateway_to_deal_with(self, tunnels):
        """Until each of the flood's connections has had its first answer
        (its tunnel's, or a refusal) or has been closed: until then the
        gateway is still taking the flood in, and a newcomer among it fares
        as the flood does. Gives how many got each outcome."""
        outcomes = {}
        with selectors.DefaultSelector() as waiting:
            for sock in tunnels:
                waiting.register(sock, selectors.EVENT_READ)
            deadline = time.monotonic() + FLOOD_SETTLES
            while waiting.get_map() and time.monotonic() < deadline:
                for key, _ in waiting.select(timeout=1):
                    waiting.unregister(key.fileobj)
                    try:
                        first = key.fileobj.recv(64)
                        outcome = first.split(b"\r\n", 1)[0].decode(errors="replace") if first else "closed"
                    except OSError:
                        outcome = "reset"
                    outcomes[outcome] = outcomes.get(outcome, 0) + 1
            unsettled = len(waiting.get_map())
        self.assertEqual(
            unsettled, 0, f"{unsettled} of {len(tunnels)} connections neither answered nor closed; {outcomes}"
        )
        return outcomes

    def test_a_client_beyond_the_ceiling_starves_nothing_else(self):
        self.assertEqual(self.start("acct-1")[0], "ok")
        with open(os.path.join(self.home, "proxies")) as f:
            url = f.readline().strip()
        port = int(url.rsplit(":", 1)[1])

        tunnels = []
        self.addCleanup(lambda: [sock.close() for sock in tunnels])
        for _ in range(TUNNELS):
            sock = socket.create_connection(("127.0.0.1", port), timeout=10)
            sock.sendall(f"CONNECT 127.0.0.1:{self.silent.port} HTTP/1.1\r\n\r\n".encode())
            tunnels.append(sock)
        print("the flood's connections:", self.wait_for_the_gateway_to_deal_with(tunnels), flush=True)

        self.assertEqual(self.h.call("mcp_heartbeat", {"identity": IDENTITY}), ("ok", None))
        self.assertEqual(self.agent_call(), (200, 29))
        self.assertEqual(self.start("acct-2")[0], "ok")
        own = subprocess.run(
            ["curl", "-sS", "--max-time", "10", "-x", url, "--proxytunnel", self.check.url("/own")],
            capture_output=True,
            text=True,
            timeout=20,
        )
        self.assertEqual(
            (own.returncode, own.stdout), (0, "<html><body><p id=answer>check-host /own</p></body></html>"), own.stderr
        )
        for account in ("acct-1", "acct-2"):
            self.assertEqual(self.h.call("stop_account", {"accountId": account})[0], "ok")


if __name__ == "__main__":
    unittest.main()
