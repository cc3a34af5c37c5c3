"""The stand-in's proxies ("/network-profiles"): validation, the managers-only
writes, revisions, bound accounts, organisations kept apart; and the demo's
answer to the exit-IP lookup paths."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import SERVER, Standin, StandinTestCase  # noqa: E402
from test_standin import call  # noqa: E402

PATH = "/api/v1/network-profiles"
VALID = {
    "type": "http",
    "host": " proxy.example ",
    "port": 8080,
    "expectedExit": {"country": "JP"},
    "authType": "username_password",
    "username": "alice",
    "password": "s3cret",
}


class NetworkProfilesTest(StandinTestCase):
    def setUp(self):
        super().setUp()
        made = self.service.seed(
            {
                "organizations": [{"name": "甲"}, {"name": "乙"}],
                "users": [
                    {"email": f"{role}@example.com", "password": "pw"}
                    for role in ("owner", "admin", "member", "auditor", "stranger")
                ],
            }
        )
        a, b = [o["id"] for o in made["organizations"]]
        users = {u["email"].split("@")[0]: u["id"] for u in made["users"]}
        self.organization = a
        memberships = [
            {"userId": users[role], "organizationId": a, "role": role}
            for role in ("owner", "admin", "member", "auditor")
        ]
        memberships.append({"userId": users["stranger"], "organizationId": b, "role": "owner"})
        self.service.seed(
            {
                "memberships": memberships,
                "tokens": [
                    {"token": f"t-{role}", "userId": users[role], "organizationId": a if role != "stranger" else b}
                    for role in users
                ],
            }
        )

    def send(self, method, path=PATH, body=None, role="owner"):
        status, answer, _ = call(self.service, method, path, body, token=f"t-{role}")
        return status, answer

    def test_a_created_proxy_is_listed_with_its_password_and_bound_accounts(self):
        status, created = self.send("POST", body=VALID)
        self.assertEqual(status, 201, created)
        self.assertEqual(
            {
                k: created[k]
                for k in (
                    "type",
                    "host",
                    "port",
                    "expectedExit",
                    "authType",
                    "username",
                    "password",
                    "revision",
                    "accountCount",
                )
            },
            {
                "type": "http",
                "host": "proxy.example",
                "port": 8080,
                "expectedExit": {"country": "JP"},
                "authType": "username_password",
                "username": "alice",
                "password": "s3cret",
                "revision": 1,
                "accountCount": 0,
            },
        )
        self.service.seed(
            {"accounts": [{"organizationId": self.organization, "displayName": "a", "networkProfileId": created["id"]}]}
        )
        for role in ("member", "auditor"):
            with self.subTest(role=role):
                status, listed = self.send("GET", role=role)
                self.assertEqual(status, 200)
                self.assertEqual(
                    [(p["id"], p["password"], p["accountCount"]) for p in listed["items"]],
                    [(created["id"], "s3cret", 1)],
                )
        self.assertEqual(self.send("GET", role="stranger"), (200, {"items": []}))

    def test_invalid_bodies_are_refused_with_a_message(self):
        cases = [
            {"type": "ftp"},
            {"type": "HTTP"},
            {"host": "   "},
            {"port": 0},
            {"port": 65536},
            {"port": "8080"},
            {"port": 80.5},
            {"authType": "token"},
            {"password": ""},
            {"username": "  "},
            {"expectedExit": {"country": "jp"}},
        ]
        for change in cases:
            with self.subTest(change=change):
                status, answer = self.send("POST", body={**VALID, **change})
                self.assertEqual(status, 422)
                self.assertTrue(answer["message"])
                self.assertNotIn("s3cret", answer["message"])
        self.assertEqual(self.send("GET")[1], {"items": []})

    def test_without_authentication_the_credentials_are_empty(self):
        status, created = self.send(
            "POST", body={**VALID, "authType": "none", "username": "x", "password": "y", "expectedExit": None}
        )
        self.assertEqual(status, 201)
        self.assertEqual((created["username"], created["password"], created["expectedExit"]), ("", "", None))

    def test_every_change_bumps_revision_and_time(self):
        created = self.send("POST", body=VALID)[1]
        first = self.send("PATCH", f"{PATH}/{created['id']}", {**VALID, "port": 8081})[1]
        second = self.send("PATCH", f"{PATH}/{created['id']}", {**VALID, "port": 8081})[1]
        self.assertEqual([created["revision"], first["revision"], second["revision"]], [1, 2, 3])
        self.assertLess(created["updatedAt"], first["updatedAt"])
        self.assertLess(first["updatedAt"], second["updatedAt"])
        self.assertEqual(second["port"], 8081)
        self.assertEqual(self.send("PATCH", f"{PATH}/{created['id']}", {"port": -1})[0], 422)
        self.assertEqual(self.send("GET")[1]["items"][0]["revision"], 3)

    def test_writes_are_for_managers_of_the_proxys_organisation(self):
        created = self.send("POST", body=VALID)[1]
        one = f"{PATH}/{created['id']}"
        for role in ("member", "auditor"):
            for method, path, body in (("POST", PATH, VALID), ("PATCH", one, VALID), ("DELETE", one, None)):
                with self.subTest(role=role, method=method):
                    status, answer = self.send(method, path, body, role=role)
                    self.assertEqual(status, 403)
                    self.assertTrue(answer["message"])
        for method in ("PATCH", "DELETE"):
            with self.subTest(role="stranger", method=method):
                self.assertEqual(self.send(method, one, VALID if method == "PATCH" else None, role="stranger")[0], 404)
        self.assertEqual(self.send("PATCH", one, VALID, role="admin")[0], 200)
        self.assertEqual(call(self.service, "GET", PATH)[0], 401)

    def test_a_proxy_with_bound_accounts_cannot_be_deleted(self):
        created = self.send("POST", body=VALID)[1]
        account = self.service.seed(
            {"accounts": [{"organizationId": self.organization, "displayName": "a", "networkProfileId": created["id"]}]}
        )["accounts"][0]
        status, answer = self.send("DELETE", f"{PATH}/{created['id']}")
        self.assertEqual(status, 409)
        self.assertTrue(answer["message"])
        self.service.set_data({"accounts": [dict(account, networkProfileId=None)]})
        self.assertEqual(self.send("DELETE", f"{PATH}/{created['id']}"), (204, None))
        self.assertEqual(self.send("GET")[1], {"items": []})


class DemoExitTest(unittest.TestCase):
    def test_the_demo_answers_every_lookup_path_with_one_exit(self):
        with tempfile.TemporaryDirectory() as folder:
            process = subprocess.Popen(
                ["node", SERVER, "--state-dir", folder, "--watch-stdin", "--demo"],
                stdin=subprocess.PIPE,
                stdout=subprocess.PIPE,
                text=True,
            )
            self.addCleanup(process.stdout.close)
            self.addCleanup(process.wait, 10)
            self.addCleanup(process.stdin.close)
            ports = json.loads(process.stdout.readline())
            service = Standin.__new__(Standin)
            service.https_port, service.ca_file = ports["httpsPort"], ports["caFile"]
            answers = [call(service, "GET", path) for path in ("/json/", "/", "/v1/ip/geo.json", "/geoip")]
            self.assertEqual(
                {(status, body["country_code"], body["timezone"]) for status, body, _ in answers},
                {(200, "CN", "Asia/Shanghai")},
            )


if __name__ == "__main__":
    unittest.main()
