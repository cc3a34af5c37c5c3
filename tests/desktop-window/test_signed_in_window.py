#!/usr/bin/env python3
"""The real window signed in to the service stand-in on this build's demo port,
with the demo certificate the program trusts for that host alone.

Usage: test_signed_in_window.py <ostrelin-desktop> <build folder>

Account browsers are Debian's Chromium (tests/browser-wrapper/chromium) with
the project's test extension and the built native host.

The build folder's service.env names the demo port and certificate folder. The
port is fixed (it is the build's service host), so CTest runs every test that
uses it under the lock "demo_service"; a program outside the tests holding it
(a running `make run`) stops this suite with a message naming the port.
"""
import os
import shutil
import signal
import subprocess
import sys
import unittest

from demo_service import PageSteps, seed_member, start_demo_service
from desktop_session import APP_ORIGIN, DesktopSessionTest, settles_to, wait_until
from link_opener import RecordingOpener
from processes import runs


DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
OWNER = "Owner@Window.Example"
EXTERNAL = "https://example.com/docs/%E6%8C%87%E5%8D%97?a=1&b=2"
REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CATALOG = [{"name": "TikTok", "icon": "", "url": "https://www.tiktok.com/", "recommended": True, "aliases": []}]


class SignedInWindowFixture(PageSteps, DesktopSessionTest):
    """The window against the demo service with an owner and two accounts."""

    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        cls.service = start_demo_service(BUILD, cls.env)
        cls.addClassCleanup(cls.service.stop)
        organization, _, accounts = seed_member(
            cls,
            OWNER,
            "窗口团队",
            display_name="窗口所有者",
            accounts=[{"displayName": name, "platform": "TikTok"} for name in ("甲账号", "乙账号")],
        )
        cls.first_account = accounts[0]
        # Profile archives go to the stand-in's plain port.
        cls.service.set_data({"storageBase": cls.service.http_url(), "platformCatalog": {organization: CATALOG}})
        cls.env["OSTRELIN_API_CA_FILE"] = cls.service.ca_file
        cls.env["OSTRELIN_BROWSER_PATH"] = os.path.join(REPO, "tests", "browser-wrapper", "chromium")
        cls.env["OSTRELIN_AUTOMATION_EXTENSION_PATH"] = os.path.join(REPO, "automation-extension")
        cls.env["OSTRELIN_AUTOMATION_NATIVE_HOST_PATH"] = shutil.which(
            "ostrelin-automation-native-host", path=os.path.dirname(os.path.abspath(DESKTOP))
        )
        # Links go to a recording opener.
        cls.opener = RecordingOpener(root)
        cls.env["PATH"] = cls.opener.path()

    def visible_windows(self):
        return subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Ostrelin$"],
            env=self.env,
            capture_output=True,
            text=True,
            timeout=10,
        ).stdout.split()

    def account_row_button(self, account):
        return self.find(f"//tr[.//button[normalize-space()='{account}']]//td[last()]//button[1]")

    def row_action(self, account):
        try:
            return self.script("return arguments[0].textContent.trim()", self.account_row_button(account))
        except AssertionError:
            return None  # the list is being drawn again

    def browser_runs_with(self, account_id):
        found = subprocess.run(["pgrep", "-f", f"accounts/{account_id}/user-data"], capture_output=True, timeout=10)
        return found.returncode == 0

    def click(self, element):
        self.call("POST", f"{self.session}/element/{self.element_id(element)}/click", {})

    def start_first_account(self):
        """Starts "甲账号" from its row and waits for the running report; answers its lease id."""
        leases = f"/api/v1/accounts/{self.first_account}/leases"
        self.script("location.hash = '#/accounts'")
        wait_until(lambda: self.row_action("甲账号") == "本地启动", 60, '"本地启动" on the row')
        self.click(self.account_row_button("甲账号"))
        wait_until(lambda: self.row_action("甲账号") == "停止", 120, '"停止" after the running report')
        self.assertTrue(self.browser_runs_with(self.first_account), "Chromium runs with the account's profile")
        self.assertEqual(len([r for r in self.service.received(leases) if r["method"] == "POST"]), 1)
        running = [
            r["path"]
            for r in self.service.received()
            if r["path"].startswith(leases + "/") and r["path"].endswith("/running")
        ]
        self.assertEqual(len(running), 1, running)
        return running[0].split("/")[-2]

    def assert_committed_and_released(self, lease_id):
        leases = f"/api/v1/accounts/{self.first_account}/leases"
        released = [r for r in self.service.received(f"{leases}/{lease_id}") if r["method"] == "DELETE"]
        self.assertEqual(len(released), 1)
        account = next(a for a in self.service.data()["accounts"] if a["id"] == self.first_account)
        self.assertEqual(account.get("currentUserDataRevision"), 1)
        self.assertEqual(account["state"], "available")


class SignInFormTest(SignedInWindowFixture):
    """The sign-in through the form, on a program of its own that has never
    been signed in."""

    def test_a_resting_field_takes_the_next_key(self):
        # The e-mail field has the focus when the form opens; left alone, it
        # gives it up (its caret stops blinking), and the next key press,
        # sent to whatever has the focus, lands in it.
        self.wait_for_text("登录 Ostrelin")
        focused = "const e = document.activeElement; return e && (e.tagName + ':' + (e.autocomplete || ''))"
        settles_to(lambda: self.script(focused), "INPUT:username", 30, "the focus on the e-mail field")
        wait_until(lambda: self.script(focused) == "BODY:", 60, "the field to give its focus up")
        typed = [{"type": kind, "value": key} for key in "ab" for kind in ("keyDown", "keyUp")]
        self.call("POST", self.session + "/actions", {"actions": [{"type": "key", "id": "keys", "actions": typed}]})
        settles_to(lambda: self.script(focused), "INPUT:username", 30, "the focus back on the e-mail field")
        settles_to(lambda: self.script("return document.activeElement.value"), "ab", 30, "the keys typed into it")
        self.enter("邮箱", "")

    def test_owner_signs_in_through_the_form(self):
        logins, checks = (len(self.service.received(path)) for path in ("/api/v1/auth/login", "/api/v1/auth/me"))
        self.sign_in(f"  {OWNER.upper()} ", self.password, typed=True)
        wait_until(lambda: "全部账号" in self.page_text(), 60, "the workspace")

        login = self.service.received("/api/v1/auth/login")[logins:]
        self.assertEqual(len(login), 1)
        self.assertEqual(login[0]["headers"].get("origin"), APP_ORIGIN)
        me = self.service.received("/api/v1/auth/me")[checks:]
        self.assertTrue(me and all(r["answer"]["status"] == 200 for r in me), me)
        totals = {r["query"] for r in self.service.received("/api/v1/accounts")}
        self.assertTrue({"limit=1", "limit=1&ungrouped=true"} <= totals, totals)


class SignedInWindowTest(SignedInWindowFixture):
    def setUp(self):
        # Each test starts signed in; the window keeps the sign-in.
        self.signed_in(OWNER, self.password)

    def test_demo_certificate_is_trusted_for_its_host_alone(self):
        fetched = self.call(
            "POST",
            self.session + "/execute/async",
            {
                "script": """
            const done = arguments[1];
            const attempt = (url) => fetch(url).then(r => 'status ' + r.status, e => 'failed');
            Promise.all(arguments[0].map(attempt)).then(done);""",
                "args": [
                    [
                        self.service.https_url("/api/v1/auth/me"),
                        f"https://localhost:{self.service.https_port}/api/v1/auth/me",
                    ]
                ],
            },
        )
        self.assertEqual(fetched, ["status 401", "failed"])

    def test_chinese_text_is_drawn_with_real_glyphs(self):
        # Each character is drawn in the page's own font; a missing CJK font
        # draws them all as the same empty box as an unassigned code point.
        pictures = self.script(
            """
            const font = getComputedStyle(document.body).fontFamily;
            const draw = (text) => {
              const canvas = document.createElement('canvas');
              canvas.width = canvas.height = 40;
              const context = canvas.getContext('2d');
              context.font = '32px ' + font;
              context.fillText(text, 2, 32);
              return canvas.toDataURL();
            };
            return ['账', '号', '\\u{10FFFD}'].map(draw);"""
        )
        self.assertEqual(len(set(pictures)), 3, "Chinese characters are drawn as empty boxes")
        # A picture of the signed-in window as the X server shows it, for reviewers.
        self.call(
            "POST",
            self.session + "/execute/async",
            {"script": "requestAnimationFrame(() => requestAnimationFrame(arguments[0]))", "args": []},
        )
        rect = self.call("GET", self.session + "/window/rect")
        geometry = f"{rect['width']}x{rect['height']}+{rect['x']}+{rect['y']}"
        subprocess.run(
            [
                "import",
                "-display",
                self.env["DISPLAY"],
                "-window",
                "root",
                "-crop",
                geometry,
                "+repage",
                os.path.join(BUILD, "desktop-signed-in.png"),
            ],
            check=True,
            timeout=30,
        )

    def test_middle_click_on_an_external_link_goes_to_the_system_opener(self):
        link = self.script(
            """
            const a = document.createElement('a');
            a.href = arguments[0];
            a.textContent = '外部链接';
            a.style = 'position: fixed; left: 300px; top: 300px; z-index: 99999; padding: 8px; background: white';
            document.body.appendChild(a);
            return a;""",
            EXTERNAL,
        )
        windows = self.visible_windows()
        self.call(
            "POST",
            self.session + "/actions",
            {
                "actions": [
                    {
                        "type": "pointer",
                        "id": "mouse",
                        "parameters": {"pointerType": "mouse"},
                        "actions": [
                            {"type": "pointerMove", "origin": link, "x": 0, "y": 0},
                            {"type": "pointerDown", "button": 1},
                            {"type": "pointerUp", "button": 1},
                        ],
                    }
                ]
            },
        )
        self.assertEqual(wait_until(self.opener.opened, 30, "the opener"), [f"1:{EXTERNAL}"])
        self.assertEqual(self.call("GET", self.session + "/window/handles").__len__(), 1)
        self.assertEqual(self.visible_windows(), windows)
        self.assertTrue(self.call("GET", self.session + "/url").startswith(APP_ORIGIN + "/"))
        self.script("arguments[0].remove()", link)

    def test_an_account_starts_here_and_its_stop_commits_and_releases(self):
        lease_id = self.start_first_account()
        self.click(self.account_row_button("甲账号"))
        wait_until(lambda: self.row_action("甲账号") == "本地启动", 120, '"本地启动" after the stop')
        wait_until(lambda: not self.browser_runs_with(self.first_account), 30, "the end of Chromium")
        self.assert_committed_and_released(lease_id)


class SignalExitWindowTest(SignedInWindowFixture):
    """SIGTERM to the program while an account's browser runs, on a program of
    its own: the program stops the browser, commits its profile and gives its
    lease back before it ends."""

    def program(self):
        desktop = os.path.realpath(DESKTOP)
        for entry in os.listdir("/proc"):
            try:
                if entry.isdigit() and os.readlink(f"/proc/{entry}/exe") == desktop and runs(int(entry)):
                    with open(f"/proc/{entry}/stat") as f:
                        if int(f.read().rsplit(")", 1)[1].split()[1]) == self.driver.pid:
                            return int(entry)
            except OSError:
                continue
        return None

    def test_sigterm_stops_commits_and_releases_before_the_program_ends(self):
        self.signed_in(OWNER, self.password)
        lease_id = self.start_first_account()
        program = self.program()
        self.assertIsNotNone(program)
        os.kill(program, signal.SIGTERM)
        wait_until(lambda: not runs(program), 60, "the end of the program")
        self.assertFalse(self.browser_runs_with(self.first_account))
        self.assert_committed_and_released(lease_id)


if __name__ == "__main__":
    unittest.main(verbosity=2)
