#!/usr/bin/env python3
"""Connecting agent tools: the Codex config.toml entry (every other byte kept,
read back with tomllib) and the Claude Code registration through a recording
claude program first on PATH."""
import json
import os
import stat
import sys
import tempfile
import tomllib
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
from harness_client import Harness  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
IDENTITY = {"userId": "u-1", "organizationId": "o-1"}

BEFORE_ENTRY = """# Codex configuration, edited by hand
model = "o3"   # keep this comment
approval_policy = 'on-request'
notes = \"\"\"
[mcp_servers.ostrelin] inside a string is not a table
\"\"\"

[mcp_servers.docs]
command = "docs-server"
args = ["--port", "9",  # odd spacing stays
]

"""
OLD_ENTRY = """[mcp_servers.ostrelin]
url = "http://127.0.0.1:1/mcp"
startup_timeout_sec = 30

[mcp_servers.ostrelin.http_headers]
Authorization = "Bearer old"
"""
AFTER_ENTRY = """
# profiles below
[profiles.fast]
model = "o4-mini"

[mcp_servers.search]
url = "http://example.invalid/mcp"
"""


class McpConnectionsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.bin = os.path.join(self.tmp.name, "bin")
        os.makedirs(self.bin)
        self.runs_log = os.path.join(self.tmp.name, "runs.jsonl")
        claude = os.path.join(self.bin, "claude")
        with open(claude, "w") as f:
            f.write(
                "#!/usr/bin/env python3\n"
                "import json, os, sys\n"
                "streams = [os.readlink('/proc/self/fd/%%d' %% fd) for fd in (0, 1, 2)]\n"
                "given = sys.stdin.read()\n"
                "with open(%r, 'a') as log:\n"
                "    log.write(json.dumps({'args': sys.argv[1:], 'streams': streams, 'input': given}) + '\\n')\n"
                % self.runs_log
            )
        os.chmod(claude, stat.S_IRWXU)
        path = self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        self.h = Harness(HARNESS, env={"PATH": path})
        self.assertEqual(self.h.call("mcp_heartbeat", {"identity": IDENTITY}), ("ok", None))

    def tearDown(self):
        self.h.close()
        self.tmp.cleanup()

    def store(self):
        with open(os.path.join(self.h.data_dir, "mcp-connections.json"), encoding="utf-8") as f:
            return json.load(f)

    def runs(self):
        if not os.path.exists(self.runs_log):
            return []
        with open(self.runs_log, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def test_codex_entry_changes_only_its_own_tables(self):
        config = os.path.join(self.h.home, ".codex", "config.toml")
        os.makedirs(os.path.dirname(config))
        original = BEFORE_ENTRY + OLD_ENTRY + AFTER_ENTRY
        with open(config, "w", encoding="utf-8") as f:
            f.write(original)

        self.assertEqual(self.h.call("mcp_connect", {"client": "codex"}), ("ok", {"connected": True}))
        store = self.store()
        token = store["links"]["codex"]["token"]
        with open(config, encoding="utf-8") as f:
            written = f.read()
        self.assertTrue(written.startswith(BEFORE_ENTRY), written)
        self.assertTrue(written.endswith(AFTER_ENTRY), written)
        expected = tomllib.loads(original)
        expected["mcp_servers"]["ostrelin"] = {
            "url": "http://127.0.0.1:%d/mcp" % store["port"],
            "tool_timeout_sec": 200,
            "http_headers": {"Authorization": "Bearer " + token},
        }
        self.assertEqual(tomllib.loads(written), expected)
        self.assertEqual(
            list(tomllib.loads(written)["mcp_servers"]["ostrelin"]), ["url", "tool_timeout_sec", "http_headers"]
        )
        self.assertEqual(stat.S_IMODE(os.stat(config).st_mode), 0o600)

        self.assertEqual(self.h.call("mcp_revoke", {"client": "codex"}), ("ok", None))
        with open(config, encoding="utf-8") as f:
            self.assertEqual(f.read(), BEFORE_ENTRY + AFTER_ENTRY)
        self.assertNotIn("codex", self.store()["links"])

    def test_claude_registration_argument_vectors(self):
        self.assertEqual(self.h.call("mcp_connect", {"client": "claude"}), ("ok", {"connected": True}))
        store = self.store()
        token = store["links"]["claude"]["token"]
        remove = ["mcp", "remove", "ostrelin", "--scope", "user"]
        # The token is never in an argument vector: the entry comes on standard input.
        add = ["mcp", "add-json", "--scope", "user", "ostrelin", "-"]
        entry = {
            "type": "http",
            "url": "http://127.0.0.1:%d/mcp" % store["port"],
            "headers": {"Authorization": "Bearer " + token},
        }
        self.assertEqual([run["args"] for run in self.runs()], [remove, add])
        removal, registration = self.runs()
        self.assertEqual((removal["streams"], removal["input"]), (["/dev/null"] * 3, ""))
        self.assertTrue(registration["streams"][0].startswith("pipe:"))
        self.assertEqual(registration["streams"][1:], ["/dev/null"] * 2)
        self.assertEqual(json.loads(registration["input"]), entry)

        # The same signed-in user connects again: same token, both runs again.
        self.assertEqual(self.h.call("mcp_connect", {"client": "claude"}), ("ok", {"connected": True}))
        self.assertEqual(self.store()["links"]["claude"]["token"], token)
        self.assertEqual([run["args"] for run in self.runs()], [remove, add, remove, add])

        self.assertEqual(self.h.call("mcp_revoke", {"client": "claude"}), ("ok", None))
        self.assertEqual([run["args"] for run in self.runs()][4:], [remove])
        self.assertEqual(self.store()["links"], {})

    def test_refusals(self):
        self.assertEqual(self.h.call("mcp_connect", {"client": "Claude"}), ("err", "不支持的客户端"))
        self.assertEqual(self.h.call("mcp_heartbeat", {"identity": None}), ("ok", None))
        self.assertEqual(self.h.call("mcp_connect", {"client": "api"}), ("err", "请打开 Ostrelin 并登录后重试"))
        self.assertEqual(self.h.call("mcp_revoke", {"client": "other"}), ("ok", None))


if __name__ == "__main__":
    unittest.main()
