#!/usr/bin/env python3
"""Agent calls after the window's page loaded again: the real program on its
own Xvfb, signed in to the stand-in as a member of two teams, and an agent
using the REST API with the connection the page made. Whether the page was
reloaded or a switch of team reloaded it, every call is answered by the page
the window shows now; nothing of an earlier page takes a call.

Usage: test_page_loads_window.py <ostrelin-desktop> <build folder>   (lock "demo_service")
"""
import json
import secrets
import sys
import unittest
import urllib.error
import urllib.request

from demo_service import PageSteps, start_demo_service
from desktop_session import DesktopSessionTest, wait_until

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
MEMBER = "member@loads.example"
HOME_TEAM, OTHER_TEAM = "本部团队", "分部团队"
CALLS = 20


class PageLoadsTest(PageSteps, DesktopSessionTest):
    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        cls.service = start_demo_service(BUILD, cls.env)
        cls.addClassCleanup(cls.service.stop)
        cls.password = secrets.token_urlsafe(12)
        made = cls.service.seed(
            {
                "organizations": [{"name": HOME_TEAM}, {"name": OTHER_TEAM}],
                "users": [{"email": MEMBER, "password": cls.password, "displayName": "成员"}],
            }
        )
        user = made["users"][0]["id"]
        cls.service.seed(
            {
                "memberships": [
                    {"userId": user, "organizationId": organization["id"], "role": "member"}
                    for organization in made["organizations"]
                ]
            }
        )
        cls.env["OSTRELIN_API_CA_FILE"] = cls.service.ca_file

    def setUp(self):
        self.signed_in(MEMBER, self.password)
        self.in_team(HOME_TEAM)

    def api(self):
        """The REST connection of the signed-in team, made by the page's bridge as "HTTP API" makes it."""
        state, connection = self.invoke("mcp_connect", {"client": "api"})
        self.assertEqual(state, "ok", connection)
        return connection

    def sessions(self, api):
        """GET /sessions with the connection's token: (status, body)."""
        request = urllib.request.Request(api["baseUrl"] + "/sessions", headers=api["headers"])
        try:
            with urllib.request.urlopen(request, timeout=200) as response:
                return response.status, json.load(response)
        except urllib.error.HTTPError as error:
            return error.code, json.load(error)

    def answered_by_the_page(self, api):
        """Waits until the gateway takes calls (the page's identity is fresh),
        then makes the calls; returns the answers that were not a 200."""
        wait_until(lambda: self.sessions(api)[0] != 401, 60, "the gateway to take calls")
        answers = [self.sessions(api) for _ in range(CALLS)]
        return [answer for answer in answers if answer[0] != 200]

    def switch_team(self, name):
        self.click_xpath("//button[starts-with(@aria-label, '当前团队：')]")
        self.click_xpath(f"//button[.//span[normalize-space()='{name}']]")
        self.in_team(name)

    def listen(self, event):
        """Registers a listener for `event` that counts what it hears in window.__heard."""
        self.call(
            "POST",
            self.session + "/execute/async",
            {
                "script": """
            const [event, done] = arguments;
            const heard = (window.__heard = window.__heard || {});
            heard[event] = [];
            const bridge = window.__OSTRELIN_INTERNALS__;
            const handler = bridge.transformCallback(e => heard[event].push(e.event));
            bridge.invoke('plugin:event|listen', {event, target: {kind: 'Any'}, handler}).then(done);""",
                "args": [event],
            },
        )

    def test_calls_after_the_page_reloads(self):
        api = self.api()
        self.listen("ping")
        for _ in range(4):
            self.script("window.__loadMark = true; location.reload()")
            wait_until(lambda: not self.script("return !!window.__loadMark"), 60, "the page to load again")
            self.in_team(HOME_TEAM)
        self.assertEqual(self.answered_by_the_page(api), [])
        # Only the listeners of the page shown now hear an event: "pong", heard
        # after "ping" (events arrive in order), ends the count.
        self.listen("ping")
        self.listen("pong")
        self.script(
            "for (const event of ['ping', 'pong']) window.__OSTRELIN_INTERNALS__.invoke('plugin:event|emit', {event})"
        )
        wait_until(lambda: self.script("return window.__heard.pong.length > 0"), 30, "the event after")
        self.assertEqual(self.script("return window.__heard"), {"ping": ["ping"], "pong": ["pong"]})

    def test_calls_after_team_switches(self):
        api = self.api()
        for _ in range(2):
            self.switch_team(OTHER_TEAM)
            self.switch_team(HOME_TEAM)
        self.assertEqual(self.answered_by_the_page(api), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
