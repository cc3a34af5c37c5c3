#!/usr/bin/env python3
"""A local task that is due at the service runs by itself when the signed-in
window opens: on a real account browser (Debian's Chromium through the test
wrapper, the project's automation extension and native host), under the
occurrence id the service gave it, through to the data commit.

Usage: test_scheduled_task.py <ostrelin-desktop> <build folder>   (CTest holds the lock "demo_service")
"""
import http.server
import json
import os
import secrets
import shutil
import sys
import tempfile
import threading
import unittest
import urllib.request

from demo_service import PageSteps, start_demo_port_service
from desktop_session import DesktopSessionTest, wait_until

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OWNER = "scheduled@window.example"
PAGE = "<!doctype html><title>计划任务</title><h1>计划任务页面</h1>".encode()


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802 (the server's name)
        self.send_response(200)
        self.send_header("content-type", "text/html; charset=utf-8")
        self.send_header("content-length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


class ScheduledTaskWindowTest(PageSteps, DesktopSessionTest):
    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        cls.site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
        threading.Thread(target=cls.site.serve_forever, daemon=True).start()
        cls.addClassCleanup(cls.site.server_close)
        cls.addClassCleanup(cls.site.shutdown)
        cls.service = start_demo_port_service(BUILD)
        cls.addClassCleanup(cls.service.stop)
        # Profile archives go to the stand-in's storage on its plain port, as a storage host of their own.
        cls.service.set_data({"storageBase": cls.service.http_url()})
        cls.password = secrets.token_urlsafe(12)
        cls.token = secrets.token_hex(24)
        made = cls.service.seed({"organizations": [{"name": "计划团队"}],
                                 "users": [{"email": OWNER, "password": cls.password}]})
        organization, user = made["organizations"][0]["id"], made["users"][0]["id"]
        accounts = cls.service.seed({
            "memberships": [{"userId": user, "organizationId": organization, "role": "owner"}],
            "accounts": [{"organizationId": organization, "displayName": "计划账号"}],
            "tokens": [{"token": cls.token, "userId": user, "organizationId": organization}]})["accounts"]
        cls.account = accounts[0]["id"]
        graph = {"schemaVersion": 1, "entry": "open", "nodes": [
            {"id": "open", "type": "browser.navigate", "version": 1,
             "config": {"url": f"http://127.0.0.1:{cls.site.server_port}/"}, "next": {"success": "heading"}},
            {"id": "heading", "type": "browser.read", "version": 1, "config": {"selector": "h1"},
             "next": {"success": "end"}},
            {"id": "end", "type": "flow.end", "version": 1, "config": {}, "next": {}}]}
        script = cls.api("POST", "/automation/scripts", {"name": "打开页面", "platform": "通用", "graph": graph})
        cls.task = cls.api("POST", "/automation/tasks", {
            "accountId": cls.account, "scriptId": script["id"], "inputs": {}, "executionTarget": "local",
            "versionPolicy": "latest", "scriptVersion": 0, "scheduledAt": "2026-01-01T00:00:00.000Z"})
        # A short temporary folder of the program's own: the extension pairs through a socket path under it.
        temporary = tempfile.mkdtemp(prefix="ostrelin-win-", dir="/tmp")
        cls.addClassCleanup(shutil.rmtree, temporary, ignore_errors=True)
        cls.env.update(
            OSTRELIN_API_CA_FILE=cls.service.ca_file,
            OSTRELIN_BROWSER_PATH=os.path.join(REPO, "tests", "browser-wrapper", "chromium"),
            OSTRELIN_AUTOMATION_EXTENSION_PATH=os.path.join(REPO, "tests", "extension"),
            OSTRELIN_AUTOMATION_NATIVE_HOST_PATH=os.path.join(os.path.dirname(os.path.abspath(DESKTOP)),
                                                              "ostrelin-automation-native-host"),
            TMPDIR=temporary)

    @classmethod
    def api(cls, method, path, body=None):
        request = urllib.request.Request(cls.service.http_url("/api/v1" + path), method=method,
                                         data=None if body is None else json.dumps(body).encode(),
                                         headers={"content-type": "application/json",
                                                  "authorization": f"Bearer {cls.token}"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.load(answer)

    def test_a_due_local_task_runs_on_the_account_browser_once_the_workspace_opens(self):
        due = self.api("GET", "/automation/tasks/due")["items"]
        self.assertEqual([item["id"] for item in due], [self.task["id"]])
        occurrence = due[0]["scheduledRequestId"]

        self.sign_in(OWNER, self.password)

        def finished():
            runs = self.api("GET", f"/automation/tasks/{self.task['id']}/runs")["items"]
            return runs[0] if runs and runs[0]["state"] in ("completed", "failed") else None
        run = wait_until(finished, 180, "the scheduled run to end")
        nodes = self.api("GET", f"/automation/runs/{run['id']}/nodes")["items"]
        self.assertEqual(run["state"], "completed", self.page_text())
        asked = [json.loads(r["body"]) for r in self.service.received(f"/api/v1/automation/tasks/{self.task['id']}/runs")
                 if r["method"] == "POST"]
        self.assertEqual(asked, [{"requestId": occurrence}])
        finished_nodes = {node["nodeId"]: node for node in nodes if node["state"] == "finished"}
        self.assertEqual(set(finished_nodes), {"open", "heading"})
        self.assertIn("计划任务页面", json.dumps(finished_nodes["heading"]["output"], ensure_ascii=False))
        # The browser was stopped and its data committed: the account is free and at revision 1.
        account = self.api("GET", f"/accounts/{self.account}")
        self.assertEqual((account["state"], account["currentUserDataRevision"]), ("available", 1))
        self.assertEqual(self.api("GET", "/automation/tasks/due")["items"], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
