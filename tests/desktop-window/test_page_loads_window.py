#!/usr/bin/env python3
"""Agent calls after the window's page loaded again: the real program on its
own Xvfb, signed in to the stand-in as a member of two teams, and an agent
using the REST API with the connection the page made. Whether the page was
reloaded or a switch of team reloaded it, every call is answered by the page
the window shows now; nothing of an earlier page takes a call.

Agents also call without pause while the page loads again eight times, a
content save waiting on the service at the moment of each load (the service
stores it and answers late): once the page shown now answers, every call is
its own; nothing of the page that ended takes one. A save whose answer the
page did not live to see is told as unknown, never as failed: every content
the service stored was answered as saved or as of unknown outcome.

Usage: test_page_loads_window.py <ostrelin-desktop> <build folder>   (lock "demo_service")
"""
import json
import secrets
import sys
import threading
import time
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
LOADS = 8
AGENTS = 3
CALLS_PER_AGENT = 4
# How long the service keeps a tool waiting at a load: past the next page's start.
HELD_MS = 4000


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

    def rest(self, api, method, path, body=None):
        """One REST call with the connection's token: (status, body)."""
        headers, data = dict(api["headers"]), None
        if body is not None:
            headers["Content-Type"], data = "application/json", json.dumps(body).encode()
        request = urllib.request.Request(api["baseUrl"] + path, data=data, method=method, headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=200) as response:
                return response.status, json.load(response)
        except urllib.error.HTTPError as error:
            return error.code, json.load(error)

    def sessions(self, api):
        """GET /sessions: (status, body)."""
        return self.rest(api, "GET", "/sessions")

    def create_content(self, api, title):
        """POST /contents: (status, body)."""
        return self.rest(api, "POST", "/contents", {"fields": {"name": title, "title": title}})

    def stored_titles(self):
        """The titles of the contents the service stored."""
        return {content["title"] for content in self.service.data().get("contents", [])}

    def reload(self, how):
        """Loads the page again, by the page itself or by the window (the driver's refresh)."""
        if how == "page":
            self.script("window.__loadMark = true; location.reload()")
        else:
            self.script("window.__loadMark = true")
            self.call("POST", self.session + "/refresh", {})
        wait_until(lambda: not self.script("return !!window.__loadMark"), 60, "the page to load again")
        self.in_team(HOME_TEAM)

    def content_save_held(self):
        """Whether the service keeps a content save waiting (its answer not begun)."""
        received = self.service.received("/api/v1/contents")
        return any(request["method"] == "POST" and request["answer"] is None for request in received)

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
            self.reload("page")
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

    def test_calls_while_the_page_loads_with_calls_under_way(self):
        api = self.api()
        calls, saves, stop = [], {}, threading.Event()

        def agent(number):
            """Calls until the test ends, noting (started, ended, status) of each
            call and the answer (status, code) to each content save by its title."""
            call = 0
            while not stop.is_set():
                started = time.monotonic()
                if call % 2 == 0:
                    status = self.sessions(api)[0]
                else:
                    title = f"草稿 {number}-{call}"
                    status, body = self.create_content(api, title)
                    saves[title] = (status, body.get("error", {}).get("code"))
                calls.append((started, time.monotonic(), status))
                call += 1

        agents = [threading.Thread(target=agent, args=(number,), daemon=True) for number in range(AGENTS)]
        for thread in agents:
            thread.start()
        try:
            for load in range(LOADS):
                # The service stores the next content a tool saves and keeps its
                # answer waiting past the load: the page's loop is waiting on it
                # as the page ends.
                self.service.queue("POST", "/api/v1/contents", {"route": True, "delayMs": HELD_MS})
                wait_until(self.content_save_held, 60, "a tool to wait on the service")
                self.reload("page" if load % 2 == 0 else "window")
                loaded = time.monotonic()
                # The page shown now answers once its identity reached the gateway;
                # from then on every call is its own.
                answering = wait_until(
                    lambda: min(
                        (end for start, end, status in calls if start > loaded and status == 200), default=None
                    ),
                    60,
                    "the page shown now to answer",
                )
                wait_until(
                    lambda: sum(start > answering for start, _, _ in calls) >= AGENTS * CALLS_PER_AGENT,
                    120,
                    "calls to the page shown now",
                )
                after = [status for start, _, status in sorted(calls) if start > answering]
                self.assertEqual([status for status in after if status != 200], [], f"after load {load + 1}: {after}")
        finally:
            stop.set()
            for thread in agents:
                thread.join(timeout=240)
        # No agent was told that a save failed, to be tried again, when the
        # service stored it; the saves cut by a load were answered as unknown.
        stored = self.stored_titles()
        told_failed = {
            title: answer for title, answer in saves.items() if answer[0] != 200 and answer[1] != "unknown_result"
        }
        self.assertEqual({title: told_failed[title] for title in stored & told_failed.keys()}, {})
        self.assertTrue(any(answer[1] == "unknown_result" for answer in saves.values()), saves)

    def test_calls_after_team_switches(self):
        api = self.api()
        for _ in range(2):
            self.switch_team(OTHER_TEAM)
            self.switch_team(HOME_TEAM)
        self.assertEqual(self.answered_by_the_page(api), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
