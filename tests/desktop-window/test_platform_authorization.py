#!/usr/bin/env python3
"""A manager connects TikTok in the real window without a browser account: the
shell hands the session's authorization address to the system opener (a
recording `xdg-open` first on PATH), the test approves at the stand-in's
platform side, and the page shows the connected identity and stops polling.

Usage: test_platform_authorization.py <ostrelin-desktop> <build folder>
"""
import json
import sys
import unittest
import urllib.request

from demo_service import PageSteps, seed_member, start_demo_service
from desktop_session import DesktopSessionTest, wait_until
from link_opener import RecordingOpener

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
MANAGER = "admin@platforms.example"
SCOPES = ["user.info.basic", "user.info.profile", "user.info.stats", "video.list", "video.upload", "video.publish"]


class PlatformAuthorizationTest(PageSteps, DesktopSessionTest):
    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        cls.service = start_demo_service(BUILD, cls.env)
        cls.addClassCleanup(cls.service.stop)
        seed_member(cls, MANAGER, "平台团队", role="admin", display_name="平台管理员")
        cls.env["OSTRELIN_API_CA_FILE"] = cls.service.ca_file
        cls.opener = RecordingOpener(root)
        cls.env["PATH"] = cls.opener.path()

    def platform_approves(self, state):
        """The user consents on the platform's page; the platform reports it to the service."""
        body = json.dumps({"decision": "approve", "scopes": SCOPES, "subject": {"id": "tt-window", "name": "窗口品牌号"}})
        request = urllib.request.Request(
            self.service.http_url(f"/__platform/authorizations/{state}"),
            data=body.encode(),
            method="POST",
            headers={"content-type": "application/json"},
        )
        with urllib.request.urlopen(request, timeout=10) as answer:
            self.assertEqual(answer.status, 200)

    def test_manager_authorizes_tiktok_without_an_account(self):
        self.sign_in(MANAGER, self.password)
        self.wait_for_text("全部账号")
        self.script("location.hash = '#/platforms'")
        self.wait_for_text("还没有平台连接")
        self.click_button("可连接平台")
        self.click_button("授权连接 TikTok")
        self.wait_for_text("使用系统默认浏览器打开授权页，无需创建浏览器账号。")
        self.click_xpath("//dialog//button[@type='submit']")

        opened = wait_until(self.opener.opened, 30, "the system opener")
        session = self.service.data()["platformSessions"][0]
        self.assertEqual(opened, [f"1:{session['authorizationUrl']}"])
        self.wait_for_text("等待官方授权，请完成后返回本页面。")

        self.platform_approves(session["id"])
        self.wait_for_text("授权已完成，可查看账号信息。")
        self.wait_for_text("当前连接可访问")
        self.wait_for_text("窗口品牌号 · 已连接")

        # Polling has stopped: two account-total passes (15 s apart) bring no further status read.
        session_path = f"/api/v1/platform-authorization-sessions/{session['id']}"
        polls = len(self.service.received(session_path))

        def totals(requests):
            return [request for request in requests if request["query"] == "limit=1"]

        seen = len(totals(self.service.received("/api/v1/accounts")))
        self.service.wait_received("/api/v1/accounts", lambda requests: len(totals(requests)) >= seen + 2, limit=45)
        self.assertEqual(len(self.service.received(session_path)), polls)
        self.assertEqual(self.opener.opened(), opened)


if __name__ == "__main__":
    unittest.main(verbosity=2)
