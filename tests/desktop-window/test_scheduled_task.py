#!/usr/bin/env python3
"""A local task that is due at the service runs by itself when the signed-in
window opens: on a real account browser (Debian's Chromium through the test
wrapper, the project's automation extension and native host), under the
occurrence id the service gave it, through to the data commit.

Usage: test_scheduled_task.py <ostrelin-desktop> <build folder>   (CTest holds the lock "demo_service")
"""
import json
import sys
import unittest

from account_browsers import heading_graph, seed_owner_with_account, serve_page, service_api, use_account_browsers
from demo_service import PageSteps, start_demo_service
from desktop_session import DesktopSessionTest, wait_until

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
OWNER = "scheduled@window.example"
PAGE = "<!doctype html><title>计划任务</title><h1>计划任务页面</h1>"


class ScheduledTaskWindowTest(PageSteps, DesktopSessionTest):
    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        cls.page_port = serve_page(cls, PAGE)
        cls.service = start_demo_service(BUILD, cls.env)
        cls.addClassCleanup(cls.service.stop)
        # Profile archives go to the stand-in's storage on its plain port, as a storage host of their own.
        cls.service.set_data({"storageBase": cls.service.http_url()})
        cls.account = seed_owner_with_account(cls, OWNER, "计划团队", "计划账号")
        graph = heading_graph(cls.page_port)
        script = cls.api("POST", "/automation/scripts", {"name": "打开页面", "platform": "通用", "graph": graph})
        cls.task = cls.api(
            "POST",
            "/automation/tasks",
            {
                "accountId": cls.account,
                "scriptId": script["id"],
                "inputs": {},
                "executionTarget": "local",
                "versionPolicy": "latest",
                "scriptVersion": 0,
                "scheduledAt": "2026-01-01T00:00:00.000Z",
            },
        )
        use_account_browsers(cls, DESKTOP, cls.service)

    @classmethod
    def api(cls, method, path, body=None):
        return service_api(cls.service, cls.token, method, path, body)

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
        asked = [
            json.loads(r["body"])
            for r in self.service.received(f"/api/v1/automation/tasks/{self.task['id']}/runs")
            if r["method"] == "POST"
        ]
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
