#!/usr/bin/env python3
"""A recording from the real window to a script: signed in to the stand-in on
this build's demo port, "新建录制" starts the account's browser (Debian's
Chromium with the test extension and the native host) in agent mode and arms
the recorder; a person acts in that browser through its DevTools port
(recording_person.mjs); "刷新" uploads the finished recording with its graph,
and "生成脚本" turns it into a script whose editor opens.

Usage: test_recording_window.py <ostrelin-desktop> <build folder>   (CTest holds the lock "demo_service")
"""
import http.server
import json
import os
import subprocess
import sys
import threading
import unittest

from demo_service import PageSteps, seed_member, start_demo_service
from desktop_session import DesktopSessionTest, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
CHROMIUM = os.path.join(HERE, "..", "browser-wrapper", "chromium")
DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
OWNER = "recorder@window.example"

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Form</title></head><body>
<label for="name">姓名</label><input id="name"><button id="send" type="button">发送</button>
</body></html>""".encode()


class FormPage(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


class RecordingWindowTest(PageSteps, DesktopSessionTest):
    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        cls.service = start_demo_service(BUILD, cls.env)
        cls.addClassCleanup(cls.service.stop)
        _, _, [cls.account] = seed_member(
            cls, OWNER, "录制团队", display_name="录制者", accounts=[{"displayName": "录制账号", "platform": "Web"}]
        )
        cls.env["OSTRELIN_API_CA_FILE"] = cls.service.ca_file
        # The account browser opens a DevTools port, announced in its profile's DevToolsActivePort.
        browser = os.path.join(root, "chromium")
        with open(browser, "w") as f:
            f.write(f'#!/bin/sh\nexec "{os.path.abspath(CHROMIUM)}" --remote-debugging-port=0 "$@"\n')
        os.chmod(browser, 0o755)
        cls.env["OSTRELIN_BROWSER_PATH"] = browser
        cls.form = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FormPage)
        threading.Thread(target=cls.form.serve_forever, daemon=True).start()
        cls.addClassCleanup(cls.form.server_close)
        cls.addClassCleanup(cls.form.shutdown)

    def devtools_port(self):
        profile = os.path.join(self.env["XDG_DATA_HOME"], "com.ostrelin.desktop", "accounts", self.account, "user-data")
        try:
            with open(os.path.join(profile, "DevToolsActivePort"), encoding="utf-8") as f:
                return f.read().split("\n")[0]
        except OSError:
            return None

    def uploaded(self):
        puts = [r for r in self.service.received("/api/v1/automation/recordings") if r["method"] == "PUT"]
        return [json.loads(r["body"]) for r in puts]

    def test_recording_becomes_a_script(self):
        self.sign_in(OWNER, self.password)
        wait_until(lambda: "全部账号" in self.page_text(), 60, "the workspace")
        self.script("location.hash = '#/automation/recordings'")
        self.wait_for_text("还没有录制记录")

        self.click_button("新建录制")
        self.wait_for_text("选择浏览器环境")
        self.click_xpath("//dialog//button[@aria-haspopup='listbox']")
        self.click_xpath("//li[@role='option'][contains(normalize-space(), '录制账号')]")
        self.click_button("打开录制浏览器")
        self.wait_for_text("录制浏览器已打开。请在浏览器中开始并结束录制，然后刷新记录。", timeout=120)

        port = wait_until(self.devtools_port, 30, "the recording browser's DevTools port")
        address = f"http://127.0.0.1:{self.form.server_address[1]}/form"
        person = subprocess.run(
            ["node", os.path.join(HERE, "recording_person.mjs"), port, address],
            capture_output=True,
            text=True,
            timeout=120,
        )
        self.assertEqual(person.stdout.strip(), "done", person.stderr)

        # The recorder stores the last batch a moment after the control has gone: refresh until it is listed.
        for _ in range(6):
            self.click_button("刷新")
            try:
                wait_until(lambda: "录制完成" in self.page_text(), 10, "the finished recording in the list")
                break
            except AssertionError:
                continue
        uploads = self.uploaded()
        self.assertEqual(len(uploads), 1)
        graph = uploads[0]["graph"]
        self.assertEqual(
            [node["type"] for node in graph["nodes"]], ["browser.navigate", "browser.fill", "browser.click", "flow.end"]
        )
        self.assertEqual(graph["nodes"][0]["config"]["url"], address)
        self.assertEqual(graph["nodes"][1]["config"]["value"], "小明")
        self.assertEqual(uploads[0]["name"], "Web 操作录制")

        self.click_button("编辑记录")
        self.wait_for_text("编辑录制")
        self.click_button("生成脚本")
        wait_until(
            lambda: self.script("return location.hash").startswith("#/automation/scripts/"),
            60,
            "the new script's editor",
        )
        scripts = [r for r in self.service.received("/api/v1/automation/scripts") if r["method"] == "POST"]
        self.assertEqual(len(scripts), 1)
        self.assertEqual(json.loads(scripts[0]["body"])["graph"]["nodes"][1]["config"]["value"], "小明")


if __name__ == "__main__":
    unittest.main(verbosity=2)
