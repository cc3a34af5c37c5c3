#!/usr/bin/env python3
"""Invitation links handed to the real window: a program started with an
"ostrelin://invite" link whose signed-in user accepts reloads into the new
team and does not offer the link again; a second launch with a link hands it
to the running window, which shows the invitation.

Usage: test_invitation_links.py <ostrelin-desktop> <build folder>
(the stand-in on this build's demo port, see demo_service.py)
"""
import glob
import os
import secrets
import subprocess
import sys
import unittest

from demo_service import PageSteps, start_demo_service
from desktop_session import DesktopSessionTest, settles_to, wait_until

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
MEMBER = "member@links.example"
TOKEN_KEY = "ostrelin.authToken"
PREVIEW = "/api/v1/auth/invitations/preview"


def invite_link(token):
    return f"ostrelin://invite?token={token}"


class InvitationLinksTest(PageSteps, DesktopSessionTest):
    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        cls.service = start_demo_service(BUILD, cls.env)
        cls.addClassCleanup(cls.service.stop)
        cls.password = secrets.token_urlsafe(12)
        made = cls.service.seed(
            {
                "organizations": [{"name": "窗口团队"}, {"name": "启明团队"}, {"name": "远航团队"}],
                "users": [
                    {"email": MEMBER, "password": cls.password, "displayName": "链接成员"},
                    *(
                        {
                            "email": f"owner{n}@links.example",
                            "password": secrets.token_urlsafe(12),
                            "displayName": f"团队主{n}",
                        }
                        for n in (1, 2)
                    ),
                ],
            }
        )
        home, first, second = (organization["id"] for organization in made["organizations"])
        member, *owners = (user["id"] for user in made["users"])
        cls.service.seed(
            {
                "memberships": [
                    {"userId": member, "organizationId": home, "role": "owner"},
                    *(
                        {"userId": owner, "organizationId": team, "role": "owner"}
                        for owner, team in zip(owners, (first, second))
                    ),
                ]
            }
        )
        invitations = cls.service.seed(
            {"invitations": [{"organizationId": first, "email": MEMBER}, {"organizationId": second, "email": MEMBER}]}
        )["invitations"]
        cls.first, cls.second = (invitation["token"] for invitation in invitations)
        cls.env["OSTRELIN_API_CA_FILE"] = cls.service.ca_file

    def previews_of(self, token):
        return [r for r in self.service.received(PREVIEW) if token in r.get("body", "")]

    def token_on_disk(self):
        """Whether the window's web storage under the data folder holds the sign-in token yet."""
        for path in glob.glob(os.path.join(self.env["XDG_DATA_HOME"], "**", "*"), recursive=True):
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    data = f.read()
                if TOKEN_KEY.encode() in data or TOKEN_KEY.encode("utf-16-le") in data:
                    return True
        return False

    def signed_in_and_kept(self):
        """The member signed in, with the sign-in kept on disk for the next start of the program."""
        self.signed_in(MEMBER, self.password)
        wait_until(self.token_on_disk, 60, "the sign-in to be kept on disk")

    def test_launched_with_a_link_the_signed_in_user_accepts_once(self):
        self.signed_in_and_kept()
        type(self).end_session()
        type(self).open_session(invite_link(self.first))

        self.wait_for_text("加入「启明团队」")
        self.click_button("加入并进入团队")
        self.in_team("启明团队")
        self.assertEqual(len(self.service.received("/api/v1/auth/invitations/accept")), 1)
        settles_to(
            lambda: self.script("return sessionStorage.getItem('ostrelin.handledInvitation')"),
            self.first,
            30,
            "the invitation marked as handled",
        )
        # The reloaded page still gets the launch link and must leave it alone.
        launch = self.invoke("plugin:deep-link|get_current")
        self.assertEqual(launch, ("ok", [invite_link(self.first)]))
        self.assertEqual(len(self.previews_of(self.first)), 1)

    def test_a_second_launch_hands_its_link_to_the_running_window(self):
        self.signed_in(MEMBER, self.password)
        previews = len(self.service.received(PREVIEW))
        ended = subprocess.run(
            [os.path.abspath(DESKTOP), invite_link(self.second)],
            env=self.env,
            cwd=self.home.name,
            capture_output=True,
            timeout=60,
        )
        self.assertEqual(ended.returncode, 0, ended.stderr.decode(errors="replace"))
        self.wait_for_text("加入「远航团队」")
        self.addCleanup(self.click_xpath, "//*[@role='dialog']//button[normalize-space()='取消']")
        # Only the handed link is offered, not again one the program was launched with.
        self.assertEqual({self.second in r.get("body", "") for r in self.service.received(PREVIEW)[previews:]}, {True})
        self.assertEqual(self.script("return document.querySelectorAll('[role=dialog]').length"), 1)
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
                os.path.join(BUILD, "desktop-invitation-link.png"),
            ],
            check=True,
            timeout=30,
        )


if __name__ == "__main__":
    unittest.main(verbosity=2)
