#!/usr/bin/env python3
"""The connections "mcp_connect" installs, as the real Claude Code and Codex
command-line tools see them: each lists the gateway with its address and
token, and Claude Code reaches the running gateway with it."""
import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
from harness_client import Harness  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
TOOLS = os.path.join(HERE, "node_modules", ".bin")
IDENTITY = {"userId": "u-1", "organizationId": "o-1"}
TOOL_LIMIT = 90


class AgentToolsTest(unittest.TestCase):
    def setUp(self):
        if not all(os.path.exists(os.path.join(TOOLS, name)) for name in ("claude", "codex")):
            self.skipTest("the agent tools are not installed (run scripts/setup)")
        self.env = {
            "PATH": TOOLS + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
            # Keep Claude Code off the network.
            "DISABLE_AUTOUPDATER": "1",
            "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": "1",
        }
        self.h = Harness(HARNESS, env=self.env)
        self.env["HOME"] = self.h.home
        self.assertEqual(self.h.call("mcp_heartbeat", {"identity": IDENTITY}), ("ok", None))

    def tearDown(self):
        self.h.close()

    def tool(self, *args):
        """Runs an agent tool; its output (which holds the token) is never printed."""
        done = subprocess.run(
            list(args),
            env={**os.environ, **self.env},
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=TOOL_LIMIT,
        )
        return done.returncode, done.stdout

    def connection(self, client):
        with open(os.path.join(self.h.data_dir, "mcp-connections.json"), encoding="utf-8") as f:
            store = json.load(f)
        return store["links"][client]["token"], "http://127.0.0.1:%d/mcp" % store["port"]

    def test_claude_code_reaches_the_gateway(self):
        self.assertEqual(self.h.call("mcp_connect", {"client": "claude"}), ("ok", {"connected": True}))
        token, url = self.connection("claude")
        status, out = self.tool("claude", "mcp", "get", "ostrelin")
        self.assertEqual(status, 0)
        self.assertTrue(url in out, "address missing")
        self.assertTrue("Authorization: Bearer " + token in out, "authorization header missing")
        self.assertTrue("Connected" in out and "Failed" not in out, "gateway not reached")
        # Registered from standard input, stored as "mcp add --transport http --header" stores it.
        with open(os.path.join(self.h.home, ".claude.json"), encoding="utf-8") as f:
            stored = json.load(f)["mcpServers"]["ostrelin"]
        self.assertTrue(
            stored == {"type": "http", "url": url, "headers": {"Authorization": "Bearer " + token}},
            "stored entry differs",
        )

        self.assertEqual(self.h.call("mcp_revoke", {"client": "claude"}), ("ok", None))
        status, out = self.tool("claude", "mcp", "get", "ostrelin")
        self.assertNotEqual(status, 0)

    def test_codex_lists_the_gateway(self):
        self.assertEqual(self.h.call("mcp_connect", {"client": "codex"}), ("ok", {"connected": True}))
        token, url = self.connection("codex")
        status, out = self.tool("codex", "mcp", "list", "--json")
        self.assertEqual(status, 0)
        servers = {server["name"]: server for server in json.loads(out)}
        self.assertTrue("ostrelin" in servers, "entry missing")
        server = servers["ostrelin"]
        self.assertEqual(server["transport"]["url"], url)
        self.assertTrue(
            server["transport"]["http_headers"] == {"Authorization": "Bearer " + token}, "authorization header differs"
        )
        self.assertEqual(server["tool_timeout_sec"], 200)

        self.assertEqual(self.h.call("mcp_revoke", {"client": "codex"}), ("ok", None))
        status, out = self.tool("codex", "mcp", "list", "--json")
        self.assertEqual(status, 0)
        self.assertEqual([server["name"] for server in json.loads(out)], [])


if __name__ == "__main__":
    unittest.main()
