#!/usr/bin/env python3
"""The cloud workbench in the real window: the live picture of a cloud browser
is a frame of the service's media page (on the build's demo port, with the
demo certificate), and that page reaches nothing of the window: no bridge of
its own, no globals of the page around it, and a post to the window layer's
message handler asking to open a link is refused. The recording opener stays
unused.

Usage: test_remote_workbench_window.py <ostrelin-desktop> <build folder>
"""
import sys
import unittest

from demo_service import PageSteps, seed_member, start_demo_service
from desktop_session import DesktopSessionTest, wait_until
from link_opener import RecordingOpener

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
OWNER = "owner@workbench.example"
ACCOUNT = "云端窗口号"


class RemoteWorkbenchWindowTest(PageSteps, DesktopSessionTest):
    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        cls.service = start_demo_service(BUILD, cls.env)
        cls.addClassCleanup(cls.service.stop)
        seed_member(cls, OWNER, "工作台团队", display_name="工作台所有者", accounts=[{"displayName": ACCOUNT}])
        cls.service.set_data({"remoteDelays": {"acceptedMs": 100, "provisioningMs": 100}})
        cls.env["OSTRELIN_API_CA_FILE"] = cls.service.ca_file
        cls.opener = RecordingOpener(root)
        cls.env["PATH"] = cls.opener.path()

    def press(self, selector, text, what):
        """Presses the first element matching `selector` whose text or label is `text`, once it is there."""
        wait_until(
            lambda: self.script(
                "const found = [...document.querySelectorAll(arguments[0])].find(e =>"
                " e.textContent.trim() === arguments[1] || e.getAttribute('aria-label') === arguments[1]);"
                "if (found) found.click(); return Boolean(found);",
                selector,
                text,
            ),
            30,
            what,
        )

    def load_report(self):
        reports = self.service.data().get("remoteMediaReports", [])
        return next((report for report in reports if report.get("kind") == "load"), None)

    def test_the_workbench_frame_reaches_nothing_of_the_window(self):
        self.sign_in(OWNER, self.password)
        self.wait_for_text("全部账号")
        # Script presses reach the row menu wherever it lies in the small window.
        self.press("button", f"{ACCOUNT} 的更多操作", "the row menu")
        self.press("[role=menuitem]", "云端启动", "the cloud start in the row menu")
        wait_until(lambda: self.script("return window.location.hash") == "#/remote", 30, "the workbench")

        report = wait_until(self.load_report, 60, "the media page's load report")
        frame = self.script("const f = document.querySelector('iframe'); return f && [f.src, f.title];")
        self.assertTrue(frame[0].startswith(self.service.https_url("/remote-media/")), frame)
        self.assertEqual(frame[1], f"{ACCOUNT} 的远程浏览器")
        self.assertEqual(
            {key: report.get(key) for key in ("internals", "parentGlobals", "handlerPost")},
            {"internals": "absent", "parentGlobals": "blocked", "handlerPost": "refused"},
            report,
        )
        self.assertEqual(self.opener.opened(), [])


if __name__ == "__main__":
    unittest.main()
