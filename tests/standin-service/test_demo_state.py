"""The demo service with --keep-state, as `make run` starts it: what a user
made (an account) is there again at the next start, the demo users get new
passwords each start, and a fresh state folder starts the demo afresh."""
import json
import os
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "processes"))
import processes  # noqa: E402

SERVER = os.path.join(HERE, "server.js")
OWNER = "owner@demo.ostrelin.test"


class DemoService:
    """One start of the demo on `state`; `password` is the owner's printed one."""

    def __init__(self, state):
        self.process = processes.start(
            ["node", SERVER, "--state-dir", state, "--demo", "--keep-state", "--watch-stdin"],
            limit=120,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
        )
        ready = json.loads(self.process.stdout.readline())
        self.port, self.ca_file = ready["httpsPort"], ready["caFile"]
        lines = []
        while line := self.process.stdout.readline().decode().rstrip("\n"):
            lines.append(line)
        self.password = next(re.search(r"password (\S+)", line)[1] for line in lines if OWNER in line)

    def call(self, method, path, body=None, token=None):
        request = urllib.request.Request(
            f"https://127.0.0.1:{self.port}/api/v1{path}",
            method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={"content-type": "application/json"},
        )
        if token:
            request.add_header("authorization", f"Bearer {token}")
        try:
            with urllib.request.urlopen(
                request, context=ssl.create_default_context(cafile=self.ca_file), timeout=10
            ) as answer:
                return answer.status, json.load(answer)
        except urllib.error.HTTPError as error:
            return error.code, None

    def sign_in(self, password=None):
        status, answer = self.call("POST", "/auth/login", {"email": OWNER, "password": password or self.password})
        return answer["token"] if status == 200 else status

    def places(self, token):
        """(the shop's start page, the demo proxy record's port)."""
        catalogue = self.call("GET", "/platform-catalog", token=token)[1]["items"]
        proxies = self.call("GET", "/network-profiles", token=token)[1]["items"]
        shop = next(entry["url"] for entry in catalogue if entry["name"] == "Shopify")
        return shop, next(p["port"] for p in proxies if p.get("host") == "127.0.0.1")

    def account_names(self, token):
        return [a["displayName"] for a in self.call("GET", "/accounts?limit=100", token=token)[1]["items"]]

    def stop(self):
        self.process.stdin.close()
        self.process.wait(30)
        self.process.stdout.close()


class DemoStateTest(unittest.TestCase):
    def start(self, state):
        service = DemoService(state)
        self.addCleanup(processes.stop, service.process)
        return service

    def test_what_a_user_made_is_there_at_the_next_start(self):
        with tempfile.TemporaryDirectory(prefix="ostrelin-demo-state-") as state:
            first = self.start(state)
            token = first.sign_in()
            created = {
                "displayName": "新建的账号",
                "platform": "Shopify",
                "environmentOs": "windows",
                "fingerprintConfig": {},
            }
            self.assertEqual(first.call("POST", "/accounts", created, token)[0], 201)
            old_password = first.password
            first.stop()

            second = self.start(state)
            self.assertNotEqual(second.password, old_password)
            self.assertIsInstance(second.sign_in(old_password), int)  # refused
            # The session of the first start goes on too.
            self.assertIn("新建的账号", second.account_names(token))
            self.assertIn("新建的账号", second.account_names(second.sign_in()))
            second.stop()

            with tempfile.TemporaryDirectory(prefix="ostrelin-demo-fresh-") as fresh:
                third = self.start(fresh)
                names = third.account_names(third.sign_in())
                self.assertNotIn("新建的账号", names)
                self.assertIn("店铺主账号", names)
                third.stop()

    def test_the_start_pages_and_the_proxy_come_back_at_their_places(self):
        # A start page's local storage belongs to its origin: moved to a new
        # port, the page would look as if the profile had lost it.
        with tempfile.TemporaryDirectory(prefix="ostrelin-demo-places-") as state:
            first = self.start(state)
            places = first.places(first.sign_in())
            first.stop()

            second = self.start(state)
            self.assertEqual(second.places(second.sign_in()), places)
            second.stop()

            # A place taken meanwhile: the demo moves, and its records with it.
            port = int(places[0].split(":")[2].split("/")[0])
            with socket.socket() as taken:
                taken.bind(("127.0.0.1", port))
                taken.listen()
                third = self.start(state)
                token = third.sign_in()
                moved = third.places(token)
                self.assertNotEqual(moved[0], places[0])
                self.assertEqual(moved[1], places[1])
                third.stop()

    def test_the_demo_scripts_open_a_demo_page(self):
        # The machine may be offline: the demo's scripts open its own shop page.
        with tempfile.TemporaryDirectory(prefix="ostrelin-demo-scripts-") as state:
            service = self.start(state)
            shop, _ = service.places(service.sign_in())
            service.stop()
            with open(os.path.join(state, "service-data.json"), encoding="utf-8") as kept:
                data = json.load(kept)
            opened = [task["inputs"]["homepage"] for task in data["automation"]["tasks"]]
            opened += [
                node["config"]["url"]
                for script in data["automation"]["scripts"]
                if script["scope"] == "public"
                for node in script["versions"][0]["graph"]["nodes"]
                if node["type"] == "browser.navigate"
            ]
            self.assertTrue(opened)
            self.assertEqual(set(opened), {shop})


if __name__ == "__main__":
    unittest.main(verbosity=2)
