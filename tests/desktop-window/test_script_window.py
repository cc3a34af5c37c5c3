#!/usr/bin/env python3
"""A saved script in the real window: the graph editor's module loads under the
window's security policy, and "运行脚本" runs the script on a real account
browser (Debian's Chromium through the test wrapper, the
project's automation extension and native host) through to "已完成" steps.

Usage: test_script_window.py <ostrelin-desktop> <build folder>   (CTest holds the lock "demo_service")
"""
import json
import sys
import unittest

from account_browsers import heading_graph, seed_owner_with_account, serve_page, service_api, use_account_browsers
from demo_service import PageSteps, start_demo_service
from desktop_session import DesktopSessionTest, wait_until

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
OWNER = "scripts@window.example"
ACCOUNT = "脚本账号"
PAGE = "<!doctype html><title>脚本页面</title><h1>脚本运行页面</h1>"


class ScriptWindowTest(PageSteps, DesktopSessionTest):
    desktop = DESKTOP
    window_manager = True

    @classmethod
    def prepare_home(cls, root):
        cls.page_port = serve_page(cls, PAGE)
        cls.service = start_demo_service(BUILD, cls.env)
        cls.addClassCleanup(cls.service.stop)
        # Profile archives go to the stand-in's storage on its plain port.
        cls.service.set_data({"storageBase": cls.service.http_url()})
        cls.account = seed_owner_with_account(cls, OWNER, "脚本团队", ACCOUNT)
        graph = heading_graph(cls.page_port)
        cls.script_id = cls.api("POST", "/automation/scripts", {"name": "读取标题", "platform": "通用", "graph": graph})["id"]
        use_account_browsers(cls, DESKTOP, cls.service)

    @classmethod
    def api(cls, method, path, body=None):
        return service_api(cls.service, cls.token, method, path, body)

    def setUp(self):
        # Each test starts signed in on the script's page.
        self.signed_in(OWNER, self.password)
        # Away first, so nothing a test before left open (a dialog, the run
        # details) stays over the page.
        self.script("location.hash = '#/'")
        wait_until(lambda: "全屏显示流程图" not in self.page_text(), 30, "the script page to close")
        self.script("location.hash = arguments[0]", f"#/automation/scripts/{self.script_id}")
        self.wait_for_text("全屏显示流程图")

    def test_the_editor_module_loads_under_the_window_policy(self):
        # The lazily loaded module ran (its canvas drew the three nodes) and the
        # graph's styles, which come with the program's one stylesheet, apply.
        wait_until(
            lambda: self.script("return document.querySelectorAll('.react-flow__node').length") == 3,
            30,
            "the graph's three nodes on the canvas",
        )
        sheets = self.script("return [...document.styleSheets].map(sheet => sheet.href).filter(Boolean)")
        self.assertEqual(len(sheets), 1, sheets)
        self.assertRegex(sheets[0], r"^ostrelin-app://localhost/assets/style-[\w-]+\.css$")
        placed = self.script(
            "return [...document.querySelectorAll('.react-flow__node')].map(node => getComputedStyle(node).position)"
        )
        self.assertEqual(placed, ["absolute"] * 3)

    def window_fills_the_screen(self):
        return self.script("return innerWidth === screen.width && innerHeight === screen.height")

    def test_full_screen_is_the_window_s_own_and_escape_leaves_it(self):
        self.assertFalse(self.window_fills_the_screen())
        self.click_button("全屏显示流程图")
        wait_until(self.window_fills_the_screen, 30, "the window to fill the screen")
        self.wait_for_text("退出流程图全屏")
        # The page asks the window, not the document, for full screen.
        self.assertIsNone(self.script("return document.fullscreenElement"))
        escape = "\ue00c"
        self.call(
            "POST",
            f"{self.session}/actions",
            {
                "actions": [
                    {
                        "type": "key",
                        "id": "keyboard",
                        "actions": [{"type": "keyDown", "value": escape}, {"type": "keyUp", "value": escape}],
                    }
                ]
            },
        )
        wait_until(lambda: not self.window_fills_the_screen(), 30, "the window to leave full screen")
        self.wait_for_text("全屏显示流程图")

    def test_run_on_a_real_account_completes_with_finished_steps(self):
        self.click_button("运行脚本")
        self.wait_for_text("运行脚本：读取标题")
        self.click_xpath("//*[@role='dialog']//button[@aria-haspopup='listbox']")
        self.click_xpath(f"//*[@role='option'][contains(normalize-space(), '{ACCOUNT}')]")
        self.click_button("立即运行")

        def run_finished():
            runs = [
                r
                for r in self.api("GET", f"/automation/scripts/{self.script_id}/runs")["items"]
                if r["state"] in ("completed", "failed", "cancelled")
            ]
            return runs[0] if runs else None

        run = wait_until(run_finished, 180, "the run to end")
        self.assertEqual(run["state"], "completed", self.page_text())
        self.click_button("查看执行详情")
        wait_until(lambda: self.page_text().count("已完成") >= 2, 60, "the finished steps in the run details")
        nodes = {node["nodeId"]: node for node in self.api("GET", f"/automation/runs/{run['id']}/nodes")["items"]}
        self.assertIn("脚本运行页面", json.dumps(nodes["heading"]["output"], ensure_ascii=False))
        # The browser was stopped and its data committed.
        account = self.api("GET", f"/accounts/{self.account}")
        self.assertEqual((account["state"], account["currentUserDataRevision"]), ("available", 1))


if __name__ == "__main__":
    unittest.main(verbosity=2)
