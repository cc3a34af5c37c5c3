#!/usr/bin/env python3
"""The select control's tooltip in the real window, where it is the window's
own (GTK) tooltip window: the closed trigger shows its chosen label, and a
pointer that arrives on the trigger and clicks at once leaves no tooltip over
the menu it opened. The X server's pointer is moved with xdotool, and a
tooltip is a viewable window of the tooltip type.

Usage: test_select_tooltip_window.py <ostrelin-desktop> <build folder>

Leaves a picture of the open menu in the build folder (select-tooltip.png).
"""
import os
import subprocess
import sys
import unittest

from demo_service import PageSteps, seed_member, start_demo_service
from desktop_session import DesktopSessionTest, wait_until

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
OWNER = "Owner@Tooltip.Example"
# GTK shows a tooltip half a second after the pointer settles, and one shown
# over the menu stays while the pointer rests: seconds it is given to appear.
TOOLTIP_CHANCE = 3
NODE = "document.evaluate(arguments[0], document, null, 9, null).singleNodeValue"


class SelectTooltipWindowTest(PageSteps, DesktopSessionTest):
    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        cls.service = start_demo_service(BUILD, cls.env)
        cls.addClassCleanup(cls.service.stop)
        organization, _, _ = seed_member(cls, OWNER, "提示团队", display_name="提示所有者")
        users = cls.service.seed(
            {
                "users": [
                    {"email": f"{name}@tooltip.example", "password": cls.password, "displayName": name}
                    for name in ("审计甲", "成员乙")
                ]
            }
        )["users"]
        cls.service.seed(
            {
                "memberships": [
                    {"userId": user["id"], "organizationId": organization, "role": role}
                    for user, role in zip(users, ("auditor", "member"))
                ]
            }
        )

    def on_display(self, *command):
        """What `command`, run against the test's display, writes (a window gone meanwhile: nothing)."""
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=10).stdout

    def tooltip_shown(self):
        """Whether a tooltip window is viewable on the display."""
        windows = self.on_display("xdotool", "search", "--onlyvisible", "--name", "").split()
        return any(
            "_NET_WM_WINDOW_TYPE_TOOLTIP" in self.on_display("xprop", "-id", window, "_NET_WM_WINDOW_TYPE")
            for window in windows
        )

    def on_screen(self, xpath):
        """The screen point at the middle of the element at `xpath`."""
        rect = self.call("GET", self.session + "/window/rect")
        box = self.script(
            f"const box = {NODE}.getBoundingClientRect();"
            "return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];",
            xpath,
        )
        return str(rect["x"] + box[0]), str(rect["y"] + box[1])

    def picture(self, name):
        rect = self.call("GET", self.session + "/window/rect")
        geometry = f"{rect['width']}x{rect['height']}+{rect['x']}+{rect['y']}"
        subprocess.run(
            ["import", "-display", self.env["DISPLAY"], "-window", "root", "-crop", geometry, "+repage", name],
            check=True,
            timeout=30,
        )

    def test_a_trigger_clicked_on_arrival_shows_no_tooltip_over_its_menu(self):
        self.signed_in(OWNER, self.password)
        self.script("location.hash = '#/members'")
        trigger = "//button[@aria-label='审计甲 的组织角色']"
        wait_until(lambda: self.script(f"return !!{NODE}", trigger), 60, "the role chooser")
        away = self.on_screen("//h1[@id='page-title']")
        self.on_display("xdotool", "mousemove", *away)
        wait_until(lambda: not self.tooltip_shown(), 30, "no tooltip away from the chooser")

        # The pointer arrives and clicks at once, then rests on the trigger:
        # the title the engine found under it on arrival is not the window's
        # tooltip once the menu is open. (No tooltip was shown just before, so
        # GTK takes its usual half second for the next one.)
        self.on_display("xdotool", "mousemove", *self.on_screen(trigger), "click", "1")
        wait_until(
            lambda: self.script(f"return {NODE}.getAttribute('aria-expanded')", trigger) == "true", 30, "the menu"
        )
        shown = wait_until(self.tooltip_shown, TOOLTIP_CHANCE)
        self.picture(os.path.join(BUILD, "select-tooltip.png"))
        self.assertFalse(shown, "a tooltip over the open menu")

        # Closed, the trigger's tooltip is its chosen label.
        self.on_display("xdotool", "key", "Escape")
        wait_until(lambda: self.script(f"return {NODE}.title", trigger) == "审计员", 30, "the closed chooser's title")
        self.on_display("xdotool", "mousemove", *away)
        self.on_display("xdotool", "mousemove", *self.on_screen(trigger))
        wait_until(self.tooltip_shown, 30, "the closed chooser's tooltip")


if __name__ == "__main__":
    unittest.main(verbosity=2)
