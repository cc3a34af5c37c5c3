#!/usr/bin/env python3
"""An AI agent acting through the signed-in window: the real program on its
own Xvfb signed in to the stand-in on the build's demo port as a member, the
test extension in the program's resource folder, Debian's Chromium as the
account browser, and the agent a Node script (tests/mcp-client/agent.mjs)
with the official MCP client configured from the data the "连接 AI 工具" page
shows for "其他 MCP 客户端".

Usage: test_agent_window.py <ostrelin-desktop> <build folder>   (lock "demo_service")
The program is copied with its native host into a folder of the test whose
share/ostrelin-desktop/automation-extension is the test extension.
"""
import base64
import hashlib
import http.server
import json
import os
import secrets
import shutil
import signal
import subprocess
import sys
import threading
import unittest
import urllib.request
import uuid
from datetime import datetime, timedelta, timezone

from demo_service import PageSteps, start_demo_service
from desktop_session import DesktopSessionTest, wait_until
from save_dialog import accept_save_dialog

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
AGENT = os.path.join(REPO, "tests", "mcp-client", "agent.mjs")
MEMBER = "agent.member@window.example"
AUDITOR = "agent.auditor@window.example"
CATALOG = [{"name": "TikTok", "icon": "", "url": "https://www.tiktok.com/", "recommended": True, "aliases": []}]
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="
)
PAGE = (
    "<!doctype html><html><head><meta charset='utf-8'><title>Agent Page</title></head>"
    "<body><h1>agent page</h1><div style='height: 4000px'>tall</div></body></html>"
).encode()


class LoopbackPage(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


def processes_with(fragment):
    """(pid, command line) of live processes naming `fragment`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    line = f.read().replace(b"\0", b" ").decode(errors="replace")
            except OSError:
                continue
            if fragment in line:
                found.append((int(entry), line))
    return found


def end_processes_with(fragment):
    """Ends, by pid, what is left naming `fragment` (an account browser of a test that failed half-way)."""
    for pid, _ in processes_with(fragment):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class AgentWindowTest(PageSteps, DesktopSessionTest):
    @classmethod
    def prepare_home(cls, root):
        # Save dialogs open in the user's download folder; without an XDG
        # user directory that is ~/Downloads.
        os.makedirs(os.path.join(root, "Downloads"))
        # The program finds its extension beside its own folder: a copy of
        # the program with the test extension in its resource folder.
        prefix = os.path.join(root, "prefix")
        os.makedirs(os.path.join(prefix, "bin"))
        for program in ("ostrelin-desktop", "ostrelin-automation-native-host"):
            shutil.copy2(os.path.join(os.path.dirname(os.path.abspath(DESKTOP)), program), os.path.join(prefix, "bin"))
        shutil.copytree(
            os.path.join(REPO, "automation-extension"),
            os.path.join(prefix, "share", "ostrelin-desktop", "automation-extension"),
        )
        cls.desktop = os.path.join(prefix, "bin", "ostrelin-desktop")
        # Runs after the program and its driver have ended.
        cls.addClassCleanup(end_processes_with, os.path.join(root, "data"))

        cls.service = start_demo_service(BUILD, cls.env)
        cls.addClassCleanup(cls.service.stop)
        cls.passwords = {MEMBER: secrets.token_urlsafe(12), AUDITOR: secrets.token_urlsafe(12)}
        made = cls.service.seed(
            {
                "organizations": [{"name": "代理团队"}],
                "users": [
                    {"email": email, "password": password, "displayName": email.split("@")[0]}
                    for email, password in cls.passwords.items()
                ],
            }
        )
        organization = made["organizations"][0]["id"]
        member, auditor = (user["id"] for user in made["users"])
        cls.operated, cls.viewed = str(uuid.uuid4()), str(uuid.uuid4())
        cls.service.seed(
            {
                "memberships": [
                    {"userId": member, "organizationId": organization, "role": "member"},
                    {"userId": auditor, "organizationId": organization, "role": "auditor"},
                ],
                "accounts": [
                    {"id": cls.operated, "organizationId": organization, "displayName": "可操作账号", "platform": "TikTok"},
                    {
                        "id": cls.viewed,
                        "organizationId": organization,
                        "displayName": "只读账号",
                        "platform": "TikTok",
                        "accessRoles": {member: "viewer"},
                    },
                ],
            }
        )
        cls.media_id = str(uuid.uuid4())
        cls.service.set_data(
            {
                "storageBase": cls.service.http_url(),
                "platformCatalog": {organization: CATALOG},
                "media": [
                    {
                        "id": cls.media_id,
                        "organizationId": organization,
                        "kind": "image",
                        "name": "图.png",
                        "size": len(PNG),
                        "mimeType": "image/png",
                        "status": "ready",
                    }
                ],
                "mediaBytes": {cls.media_id: base64.b64encode(PNG).decode()},
            }
        )
        cls.env["OSTRELIN_API_CA_FILE"] = cls.service.ca_file
        cls.env["OSTRELIN_BROWSER_PATH"] = os.path.join(REPO, "tests", "browser-wrapper", "chromium")

        cls.page_server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), LoopbackPage)
        threading.Thread(target=cls.page_server.serve_forever, daemon=True).start()
        cls.addClassCleanup(cls.page_server.server_close)
        cls.addClassCleanup(cls.page_server.shutdown)
        cls.page_url = f"http://127.0.0.1:{cls.page_server.server_address[1]}/agent"

    # ---- steps ----------------------------------------------------------

    def setUp(self):
        # Each test starts as the member on the page "连接 AI 工具" with the
        # gateway ready; the window keeps the sign-in across tests.
        self.signed_in_as(MEMBER, self.passwords[MEMBER])
        self.open_integrations()
        wait_until(
            lambda: self.script(
                "return !document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.disabled",
                self.row_button("其他 MCP 客户端", "查看连接配置"),
            ),
            30,
            "a ready gateway",
        )

    def click(self, xpath):
        self.click_xpath(xpath)

    def row_button(self, row, name):
        return f"//li[.//h2[normalize-space()='{row}']]//button[normalize-space()='{name}']"

    def row_line(self, row):
        return self.script(
            "return [...document.querySelectorAll('li h2')].find(h => h.textContent === arguments[0])"
            ".parentElement.querySelector('p').textContent",
            row,
        )

    def open_integrations(self):
        self.script("location.hash = '#/integrations'")
        self.wait_for_text("连接 AI 工具与 API")

    def shown_data(self, row):
        """Clicks "查看连接配置" on the row and reads the data shown."""
        self.click(self.row_button(row, "查看连接配置"))
        text = wait_until(
            lambda: self.script(
                "const pre = document.querySelector('pre[aria-label=\"' + arguments[0] + ' 连接配置\"]');"
                "return pre && pre.textContent",
                row,
            ),
            30,
            f"the connection data of {row}",
        )
        return json.loads(text)

    def connection(self):
        """The member's gateway connection for another MCP client, as the page shows it."""
        return self.shown_data("其他 MCP 客户端")["mcpServers"]["ostrelin"]

    def agent(self, server, *calls):
        """Runs the calls with the SDK client; returns per call the parsed text or ("error", code).
        The errors' messages, which the answers leave out, go to stderr for a failure's report."""
        done = subprocess.run(
            ["node", AGENT],
            input=json.dumps(
                {
                    "url": server["url"],
                    "headers": server["headers"],
                    "calls": [{"name": name, "arguments": arguments} for name, arguments in calls],
                }
            ),
            capture_output=True,
            text=True,
            # Thousands of calls take minutes on two busy cores.
            timeout=900,
            cwd=os.path.dirname(AGENT),
        )
        self.assertEqual(done.returncode, 0, done.stderr)
        answers = []
        told = set()  # each error once: a program that is gone refuses every call after
        for answer in json.loads(done.stdout):
            if "error" in answer:
                if answer["error"]["message"] not in told:
                    told.add(answer["error"]["message"])
                    print(f"agent call answered an error: {answer['error']['message']}", file=sys.stderr)
                    if answer["error"].get("code") is None:  # no answer at all: what the program said of it
                        print("".join(self.driver_log().splitlines(keepends=True)[-40:]), file=sys.stderr)
                answers.append(("error", answer["error"]["code"]))
            else:
                result = answer["result"]
                answers.append(
                    ("failed" if result.get("isError") else "finished", json.loads(result["content"][0]["text"]))
                )
        return answers

    def account_browser(self):
        """The command lines of the operated account's browser (its main process)."""
        return [line for _, line in processes_with(f"/accounts/{self.operated}/user-data") if "--type=" not in line]

    def stop_account(self, server):
        """Stops the operated account through the agent, waiting for its browser to end; returns the answer."""
        [stopped] = self.agent(server, ("stop_account", {"accountId": self.operated}))
        wait_until(
            lambda: not processes_with(f"/accounts/{self.operated}/user-data"), 60, "the end of the account's browser"
        )
        return stopped

    def lease_requests(self):
        return [r for r in self.service.received(f"/api/v1/accounts/{self.operated}/leases") if r["method"] == "POST"]

    # ---- tests ----------------------------------------------------------------
    # unittest runs them in the order of their names. Each starts or stops the
    # account as it needs; the auditor's, which stops it, comes last, so the
    # browser one test started serves the next.

    def test_member_connects_another_client(self):
        server = self.connection()
        self.assertEqual(server["type"], "http")
        self.assertRegex(server["url"], r"^http://127\.0\.0\.1:\d+/mcp$")
        self.assertRegex(server["headers"]["Authorization"], r"^Bearer [0-9a-f]{64}$")
        wait_until(
            lambda: self.row_line("其他 MCP 客户端") == "已配置 · 可重复连接", 30, "the row of other clients to read configured"
        )
        # Shown again, the connection is the same: a client set up with it keeps working.
        self.assertEqual(self.connection(), server)

    def test_accounts_are_listed_and_started_once(self):
        server = self.connection()
        self.stop_account(server)
        leases = len(self.lease_requests())
        listed, first, second = self.agent(
            server,
            ("list_accounts", {}),
            ("start_account", {"accountId": self.operated}),
            ("start_account", {"accountId": self.operated}),
        )
        self.assertEqual(listed[0], "finished", listed)
        self.assertEqual([item["accountId"] for item in listed[1]["items"]], [self.operated])
        self.assertEqual(first, ("finished", {"accountId": self.operated, "running": True}))
        self.assertEqual(second, first)
        self.assertEqual(len(self.lease_requests()) - leases, 1)
        browsers = self.account_browser()
        self.assertTrue(browsers)
        self.assertFalse([line for line in browsers if "--headless" in line], browsers)

    def test_browser_tools_reach_the_extension(self):
        upload = {
            "accountId": self.operated,
            "action": "upload",
            "snapshotId": "s-1",
            "ref": "e1",
            "mediaId": self.media_id,
        }
        started, navigated, snapshot, scrolled, uploaded = self.agent(
            self.connection(),
            ("start_account", {"accountId": self.operated}),
            ("browser_action", {"accountId": self.operated, "action": "navigate", "url": self.page_url}),
            ("browser_snapshot", {"accountId": self.operated}),
            ("browser_action", {"accountId": self.operated, "action": "scroll", "direction": "down"}),
            ("browser_action", upload),
        )
        self.assertEqual(started, ("finished", {"accountId": self.operated, "running": True}))
        self.assertEqual(navigated, ("finished", {"url": self.page_url, "title": "Agent Page"}))
        self.assertEqual(snapshot[0], "finished", snapshot)
        self.assertEqual((snapshot[1]["url"], snapshot[1]["title"]), (self.page_url, "Agent Page"))
        self.assertIn("agent page", snapshot[1]["text"])

        self.assertEqual(scrolled[0], "finished", scrolled)
        self.assertEqual(
            scrolled[1]["node"], {"type": "browser.scrollPage", "config": {"direction": "down", "mcp": True}}
        )
        ahead = datetime.fromisoformat(scrolled[1]["deadlineAt"].replace("Z", "+00:00")) - datetime.now(timezone.utc)
        self.assertLessEqual(ahead, timedelta(seconds=30))

        self.assertEqual(uploaded[0], "finished", uploaded)
        node = uploaded[1]["node"]
        self.assertEqual(node["type"], "browser.uploadRef")
        expected = json.dumps(
            [
                {
                    "dataUrl": "data:image/png;base64," + base64.b64encode(PNG).decode(),
                    "filename": f"{self.media_id}.png",
                }
            ],
            separators=(",", ":"),
        )
        self.assertEqual(
            hashlib.sha256(node["config"]["assetsJson"].encode()).hexdigest(),
            hashlib.sha256(expected.encode()).hexdigest(),
        )

    def test_a_stale_content_update_is_refused(self):
        server = self.connection()
        [(state, created)] = self.agent(server, ("create_content", {"fields": {"name": "草稿", "title": "标题"}}))
        self.assertEqual(state, "finished", created)
        refused, current = self.agent(
            server,
            ("update_content", {"contentId": created["id"], "expectedRevision": 2, "fields": {"title": "改过"}}),
            ("get_content", {"contentId": created["id"]}),
        )
        self.assertEqual(
            refused,
            (
                "failed",
                {
                    "errorCode": "desktop_operation_failed",
                    "message": f"内容版本冲突，当前版本为 {created['revision']}；请重新读取并确认修改，不要自动重试",
                    "observation": None,
                },
            ),
        )
        self.assertEqual(created["revision"], 1)
        self.assertEqual(current, ("finished", created))

    def test_codex_is_connected_and_the_document_saved(self):
        self.click(self.row_button("Codex", "连接 Codex"))
        wait_until(lambda: self.row_line("Codex") == "已配置 · 可重复连接", 30, "the Codex row to read configured")
        self.find(self.row_button("Codex", "更新连接"))
        with open(os.path.join(self.home.name, ".codex", "config.toml"), encoding="utf-8") as f:
            self.assertIn("[mcp_servers.ostrelin]", f.read())

        api = self.shown_data("HTTP API")
        request = urllib.request.Request(api["baseUrl"] + "/docs", headers=api["headers"])
        with urllib.request.urlopen(request, timeout=30) as response:
            document = response.read()
        self.click(self.row_button("HTTP API", "下载 API 文档"))
        accept_save_dialog(
            self.env,
            lambda: "已下载 HTTP API 文档：ostrelin-http-api.md" in self.page_text(),
            "the document saved",
            title="下载 HTTP API 文档",
        )
        with open(os.path.join(self.home.name, "Downloads", "ostrelin-http-api.md"), "rb") as f:
            self.assertEqual(f.read(), document)

    def test_a_revoked_connection_is_refused(self):
        server = self.connection()
        self.click(self.row_button("其他 MCP 客户端", "撤销连接"))
        self.wait_for_text("连接已撤销，请在对应客户端手动删除 Ostrelin 配置。")
        self.assertEqual(self.agent(server, ("list_accounts", {})), [("error", 401)])

    def test_many_calls_back_to_back_while_the_page_is_busy(self):
        # Every tool call crosses the page's bridge several times (the long
        # poll, the active checks, the answer) while the page keeps ten calls
        # of its own in flight: their answers come back from the runtime's
        # threads in every order against the window's next messages.
        server = self.connection()
        self.script(
            """
            const load = window.__busyPage = {stop: false, answered: 0, failures: []};
            const invoke = window.__OSTRELIN_INTERNALS__.invoke;
            async function keepCalling() {
              while (!load.stop) {
                try { await invoke('mcp_status'); load.answered++; } catch (e) { load.failures.push(String(e)); }
              }
            }
            load.done = Promise.all(Array.from({length: 10}, keepCalling));"""
        )
        answers = self.agent(server, *[("list_accounts", {})] * 3000)
        load = tuple(
            self.call(
                "POST",
                self.session + "/execute/async",
                {
                    "script": "const done = arguments[0], load = window.__busyPage; load.stop = true;"
                    "load.done.then(() => done([load.answered, load.failures.slice(0, 5)]));",
                    "args": [],
                },
            )
        )
        listing = [
            (state, [item["accountId"] for item in output["items"]]) if state == "finished" else (state, output)
            for state, output in answers
        ]
        self.assertEqual(len(listing), 3000)
        self.assertEqual([entry for entry in listing if entry != ("finished", [self.operated])][:5], [])
        answered, failures = load
        self.assertEqual(failures, [])
        self.assertGreater(answered, 0)
        # The window is still there and its page still answers.
        self.assertEqual(self.invoke("mcp_status")[0], "ok")

    def test_when_an_auditor_signs_in_agents_are_refused(self):
        server = self.connection()
        self.assertEqual(self.stop_account(server), ("finished", {"accountId": self.operated, "stopped": True}))
        self.sign_out()
        self.sign_in(AUDITOR, self.passwords[AUDITOR])
        # Signed in again, the window comes back to the page it was on.
        self.wait_for_text("连接 AI 工具与 API")
        self.wait_for_text("当前登录状态不可操作账号，请确认已登录且具有账号操作权限。")
        connects = self.script("return [...document.querySelectorAll('li .btn-primary')].map(b => b.disabled)")
        self.assertEqual(connects, [True] * 4)
        self.assertEqual(self.agent(server, ("list_accounts", {})), [("error", 401)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
