"""The stand-in through the Python helper other suites use: its control API,
and the service behaviour the front end signs in to (identity, accounts,
cross-origin access, demo start)."""

import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import SERVER, PortTaken, Standin, StandinTestCase  # noqa: E402
import processes  # noqa: E402  (on the path through standin)

PASSWORD = "correct horse 1"


def call(service, method, path, body=None, token=None, headers=None):
    """(status, parsed JSON or None, headers) of one HTTPS request to the service."""
    trusted = ssl.create_default_context(cafile=service.ca_file)
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(service.https_url(path), data=data, method=method,
                                     headers={"content-type": "application/json", **(headers or {})})
    if token:
        request.add_header("authorization", f"Bearer {token}")
    try:
        with urllib.request.urlopen(request, context=trusted, timeout=10) as answer:
            raw = answer.read()
            return answer.status, json.loads(raw) if raw else None, answer.headers
    except urllib.error.HTTPError as error:
        raw = error.read()
        return error.code, json.loads(raw) if raw else None, error.headers


def sign_in(service, email, password=PASSWORD):
    status, body, _ = call(service, "POST", "/api/v1/auth/login", {"email": email, "password": password})
    assert status == 200, (status, body)
    return body["token"]


class ControlTest(unittest.TestCase):
    def test_queued_answers_recorded_requests_and_reset(self):
        with Standin() as service:
            service.queue("POST", "/api/v1/x", [{"status": 201, "json": {"id": 1}}, {"status": 503}])
            trusted = ssl.create_default_context(cafile=service.ca_file)
            request = urllib.request.Request(service.https_url("/api/v1/x?a=1"), data=b"payload", method="POST")
            with urllib.request.urlopen(request, context=trusted, timeout=10) as answer:
                self.assertEqual((answer.status, json.loads(answer.read())), (201, {"id": 1}))
            with self.assertRaises(urllib.error.HTTPError) as second:
                urllib.request.urlopen(urllib.request.Request(service.http_url("/api/v1/x"), data=b"", method="POST"),
                                       timeout=10)
            self.assertEqual(second.exception.code, 503)
            with self.assertRaises(urllib.error.HTTPError) as unknown:
                urllib.request.urlopen(service.http_url("/api/v1/nothing"), timeout=10)
            self.assertEqual(unknown.exception.code, 404)

            seen = service.wait_received("/api/v1/x", lambda r: len(r) == 2 and r[1]["answer"]["state"] != "sending")
            self.assertEqual([r["query"] for r in seen], ["a=1", ""])
            self.assertEqual(seen[0]["body"], "payload")
            self.assertEqual(seen[0]["answer"]["state"], "completed")

            service.set_data({"storageBase": "http://127.0.0.1:1"})
            service.reset()
            self.assertEqual(service.received(), [])
            with urllib.request.urlopen(service.http_url("/__standin/data"), timeout=10) as answer:
                self.assertEqual(json.loads(answer.read()), {})

    def test_given_port_and_certificate_and_a_taken_port(self):
        with Standin() as first:
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 0))
                port = probe.getsockname()[1]
            cert_dir = os.path.dirname(first.ca_file)
            with Standin(https_port=port, cert_dir=cert_dir) as fixed:
                self.assertEqual(fixed.https_port, port)
                self.assertEqual(fixed.ca_file, first.ca_file)
                self.assertEqual(call(fixed, "GET", "/api/v1/auth/me")[0], 401)
                with self.assertRaisesRegex(PortTaken, str(port)):
                    Standin(https_port=port, cert_dir=cert_dir)


class DirectoryTest(StandinTestCase):
    """Two organisations: the owner belongs to both (first "甲"), the member and
    the auditor to "甲" only, and the stranger to "乙" only."""

    def setUp(self):
        super().setUp()
        made = self.service.seed({
            "organizations": [{"name": "甲"}, {"name": "乙"}],
            "users": [{"email": email, "password": PASSWORD, "displayName": name}
                      for email, name in [("Owner@Example.com", "所有者"), ("member@example.com", "成员"),
                                          ("auditor@example.com", "审计"), ("stranger@example.com", "外人"),
                                          ("loner@example.com", "无团队")]],
        })
        self.a, self.b = [o["id"] for o in made["organizations"]]
        self.users = {u["email"].split("@")[0].lower(): u for u in made["users"]}
        self.service.seed({"memberships": [
            {"userId": self.users["owner"]["id"], "organizationId": self.a, "role": "owner"},
            {"userId": self.users["owner"]["id"], "organizationId": self.b, "role": "admin"},
            {"userId": self.users["member"]["id"], "organizationId": self.a, "role": "member"},
            {"userId": self.users["auditor"]["id"], "organizationId": self.a, "role": "auditor"},
            {"userId": self.users["stranger"]["id"], "organizationId": self.b, "role": "owner"},
        ]})

    def test_sign_in_matches_the_address_trimmed_and_in_any_case(self):
        cases = [
            ("owner@example.com", PASSWORD, 200),
            ("  OWNER@example.COM ", PASSWORD, 200),
            ("owner@example.com", "wrong password", 400),
            ("owner@example.com", PASSWORD.upper(), 400),
            ("nobody@example.com", PASSWORD, 400),
            ("", PASSWORD, 400),
            ("owner@example.com", "", 400),
            ("loner@example.com", PASSWORD, 403),
        ]
        for email, password, expected in cases:
            with self.subTest(email=email, password=password):
                status, body, _ = call(self.service, "POST", "/api/v1/auth/login",
                                       {"email": email, "password": password})
                self.assertEqual(status, expected)
                if expected == 200:
                    self.assertEqual(set(body), {"token"})
                else:
                    self.assertRegex(body["message"], r"[\u4e00-\u9fff]")
        self.assertNotIn(PASSWORD, json.dumps(self.service.data()))

    def test_every_route_resolves_the_bearer_to_user_organisation_and_role(self):
        tokens = {name: sign_in(self.service, f"{name}@example.com") for name in ("owner", "member", "auditor")}
        tokens["stranger"] = sign_in(self.service, "stranger@example.com")
        self.service.seed({"tokens": [{"token": "seeded-token", "userId": self.users["member"]["id"],
                                       "organizationId": self.a}]})
        expected = {
            "owner": (self.a, "甲", "owner"), "member": (self.a, "甲", "member"),
            "auditor": (self.a, "甲", "auditor"), "stranger": (self.b, "乙", "owner"),
        }
        for name, (organization, organization_name, role) in expected.items():
            with self.subTest(name=name):
                status, me, _ = call(self.service, "GET", "/api/v1/auth/me", token=tokens[name])
                self.assertEqual(status, 200)
                user = self.users[name]
                self.assertEqual(me, {
                    "user": {"id": user["id"], "email": user["email"], "displayName": user["displayName"],
                             "emailVerified": True},
                    "organization": {"id": organization, "name": organization_name}, "role": role})
        self.assertEqual(call(self.service, "GET", "/api/v1/auth/me", token="seeded-token")[1]["role"], "member")

        # Routes that need a token but no identity accept a session and, when
        # data.token names one, that token; anything else is refused.
        self.service.set_data({"token": "legacy"})
        refusals = [
            ("/api/v1/auth/me", None, 401, "请先登录"),
            ("/api/v1/auth/me", "legacy", 401, "登录已过期"),
            ("/api/v1/auth/me", "made-up", 401, "登录已过期"),
            ("/api/v1/accounts", "made-up", 401, "登录已过期"),
            ("/api/v1/content-media", None, 401, "请先登录"),
            ("/api/v1/content-media", "made-up", 401, "登录已过期"),
            ("/api/v1/content-media", "legacy", 200, None),
            ("/api/v1/content-media", tokens["member"], 200, None),
            ("/api/v1/accounts/a/user-data/current", tokens["owner"], 200, None),
        ]
        for path, token, status, message in refusals:
            with self.subTest(path=path, token=token):
                got, body, _ = call(self.service, "GET", path, token=token)
                self.assertEqual(got, status)
                if message:
                    self.assertEqual(body, {"message": message})

    def test_sign_out_revokes_only_that_token(self):
        first = sign_in(self.service, "member@example.com")
        second = sign_in(self.service, "member@example.com")
        status, body, _ = call(self.service, "POST", "/api/v1/auth/logout", token=first)
        self.assertEqual((status, body), (204, None))
        for token, status in [(first, 401), (second, 200)]:
            with self.subTest(token=token == first and "signed out" or "other"):
                self.assertEqual(call(self.service, "GET", "/api/v1/auth/me", token=token)[0], status)
                self.assertEqual(call(self.service, "GET", "/api/v1/accounts", token=token)[0], status)
        self.assertEqual(call(self.service, "POST", "/api/v1/auth/logout", token=first)[0], 401)

    def seed_accounts(self):
        """甲: top group G with child H, group K; accounts a0..a6; 乙: one account."""
        groups = self.service.seed({"groups": [{"organizationId": self.a, "name": "G"},
                                               {"organizationId": self.a, "name": "K"}]})["groups"]
        g, k = [group["id"] for group in groups]
        h = self.service.seed({"groups": [{"organizationId": self.a, "name": "H", "parentGroupId": g}]})["groups"][0]["id"]
        layout = [("a0", g, "available"), ("a1", h, "available"), ("a2", None, "available"), ("a3", k, "in_use"),
                  ("a4", None, "archived"), ("a5", g, "archived"), ("a6", None, "proxy_error")]
        accounts = self.service.seed({"accounts": [
            {"organizationId": self.a, "displayName": name, "groupId": group, "state": state,
             "platform": "TikTok" if name == "a6" else "Web",
             "accessRoles": {self.users["member"]["id"]: "viewer"} if name == "a0" else {}}
            for name, group, state in layout] + [{"organizationId": self.b, "displayName": "b0"}]})["accounts"]
        return {"G": g, "H": h, "K": k}, {a["displayName"]: a["id"] for a in accounts}

    def names(self, query, token):
        status, body, _ = call(self.service, "GET", "/api/v1/accounts" + query, token=token)
        self.assertEqual(status, 200, body)
        return [item["displayName"] for item in body["items"]], body["total"], body.get("nextCursor")

    def test_account_list_filters_and_totals(self):
        groups, _ = self.seed_accounts()
        owner = sign_in(self.service, "owner@example.com")
        cases = [  # query, the page, the total of all matches
            ("", ["a0", "a1", "a2", "a3", "a6"], 5),
            ("?limit=1", ["a0"], 5),
            ("?ungrouped=true", ["a2", "a6"], 2),
            ("?limit=1&ungrouped=true", ["a2"], 2),
            (f"?groupId={groups['G']}", ["a0", "a1"], 2),
            (f"?groupId={groups['G']}&includeDescendants=false", ["a0"], 1),
            (f"?groupId={groups['H']}", ["a1"], 1),
            ("?groupId=nowhere", [], 0),
            ("?archived=true", ["a4", "a5"], 2),
            ("?archived=true&ungrouped=true", ["a4"], 1),
            ("?state=in_use", ["a3"], 1),
            ("?search=%20TIKTOK%20", ["a6"], 1),
        ]
        for query, page, total in cases:
            with self.subTest(query=query):
                self.assertEqual(self.names(query, owner)[:2], (page, total))

    def test_cursor_pages_through_every_match_once(self):
        self.seed_accounts()
        owner = sign_in(self.service, "owner@example.com")
        seen, cursor, pages = [], None, 0
        while True:
            names, total, cursor = self.names("?limit=2" + (f"&cursor={cursor}" if cursor else ""), owner)
            seen += names
            pages += 1
            self.assertEqual(total, 5)
            if not cursor:
                break
        self.assertEqual((seen, pages), (["a0", "a1", "a2", "a3", "a6"], 3))
        for query in ["?limit=0", "?limit=101", "?limit=x", "?cursor=bm9wZQ"]:
            with self.subTest(query=query):
                status, body, _ = call(self.service, "GET", "/api/v1/accounts" + query, token=owner)
                self.assertEqual(status, 400)
                self.assertIn("message", body)

    def test_each_organisation_sees_only_its_own_accounts(self):
        _, ids = self.seed_accounts()
        owner, member, auditor = (sign_in(self.service, f"{n}@example.com") for n in ("owner", "member", "auditor"))
        stranger = sign_in(self.service, "stranger@example.com")
        self.assertEqual(self.names("", stranger)[:2], (["b0"], 1))
        cases = [
            (owner, ids["a0"], 200, "operator"),
            (member, ids["a0"], 200, "viewer"),
            (member, ids["a2"], 200, "operator"),
            (auditor, ids["a2"], 200, "viewer"),
            (owner, ids["b0"], 404, None),
            (stranger, ids["a0"], 404, None),
            (stranger, ids["b0"], 200, "operator"),
            (owner, "00000000-0000-4000-8000-000000000000", 404, None),
            (owner, "..%2Fauth%2Fme", 404, None),
            (owner, "%E0%A4%A", 400, None),
        ]
        for token, account, status, access in cases:
            with self.subTest(account=account, status=status):
                got, body, _ = call(self.service, "GET", f"/api/v1/accounts/{account}", token=token)
                self.assertEqual(got, status)
                if status == 200:
                    self.assertEqual((body["id"], body["accessRole"]), (account, access))
                    self.assertNotIn("accessRoles", body)
                    for field in ("displayName", "platform", "environmentOs", "groupId", "state", "occupiedBy",
                                  "connectionMode", "networkProfileId", "fingerprintMode", "userDataMode",
                                  "fingerprintConfig", "fingerprintDigest", "currentUserDataRevision", "updatedAt"):
                        self.assertIn(field, body)

    def test_cross_origin_access_for_the_window_and_loopback_pages_only(self):
        token = sign_in(self.service, "owner@example.com")
        cases = [
            ("ostrelin-app://localhost", True),
            ("http://127.0.0.1:5173", True),
            ("https://localhost", True),
            ("http://[::1]:8080", True),
            ("https://api.example.com", False),
            ("http://127.0.0.1.example.com", False),
            ("ostrelin-app://localhost.example.com", False),
            ("null", False),
        ]
        for origin, allowed in cases:
            with self.subTest(origin=origin):
                status, _, headers = call(self.service, "OPTIONS", "/api/v1/auth/logout", headers={
                    "origin": origin, "access-control-request-method": "POST",
                    "access-control-request-headers": "authorization,content-type"})
                self.assertEqual(status, 204 if allowed else 403)
                self.assertEqual(headers.get("access-control-allow-origin"), origin if allowed else None)
                if allowed:
                    self.assertEqual(set(headers["access-control-allow-headers"].split(", ")),
                                     {"authorization", "content-type"})
                    self.assertTrue({"GET", "POST", "PATCH", "PUT", "DELETE"} <=
                                    set(headers["access-control-allow-methods"].split(", ")))
                status, _, headers = call(self.service, "GET", "/api/v1/auth/me", token=token,
                                          headers={"origin": origin})
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("access-control-allow-origin"), origin if allowed else None)
        # A preflight is the stand-in's own answer: it neither uses up a queued answer nor shows in the log.
        self.service.queue("POST", "/api/v1/auth/logout", {"status": 500, "json": {"message": "退出失败"}})
        call(self.service, "OPTIONS", "/api/v1/auth/logout",
             headers={"origin": "ostrelin-app://localhost", "access-control-request-method": "POST"})
        status, body, headers = call(self.service, "POST", "/api/v1/auth/logout", token=token,
                                     headers={"origin": "ostrelin-app://localhost"})
        self.assertEqual((status, body), (500, {"message": "退出失败"}))
        self.assertEqual(headers.get("access-control-allow-origin"), "ostrelin-app://localhost")
        self.assertEqual([r["method"] for r in self.service.received("/api/v1/auth/logout")], ["POST"])

    def test_seeding_refuses_records_that_point_nowhere(self):
        cases = [
            {"memberships": [{"userId": "nobody", "organizationId": self.a, "role": "owner"}]},
            {"memberships": [{"userId": self.users["loner"]["id"], "organizationId": self.a, "role": "king"}]},
            {"accounts": [{"organizationId": "nowhere", "displayName": "x"}]},
            {"accounts": [{"organizationId": self.a, "displayName": "x", "groupId": "nowhere"}]},
            {"users": [{"email": " OWNER@example.com", "password": "x"}]},
            {"account": []},
        ]
        for records in cases:
            with self.subTest(records=records):
                with self.assertRaises(urllib.error.HTTPError) as refused:
                    self.service.seed(records)
                self.assertEqual(refused.exception.code, 400)


class DemoTest(unittest.TestCase):
    def test_demo_owner_and_member_sign_in_with_the_printed_passwords(self):
        with tempfile.TemporaryDirectory() as folder:
            process = processes.start(["node", SERVER, "--state-dir", folder, "--watch-stdin", "--demo"],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self.addCleanup(process.stdout.close)
            self.addCleanup(processes.stop, process, 10)
            self.addCleanup(process.stdin.close)
            ports = json.loads(process.stdout.readline())
            credentials = {}
            while (line := process.stdout.readline().strip()):
                words = line.split()
                if len(words) == 4 and words[2] == "password":
                    credentials[words[0]] = (words[1], words[3])
            self.assertEqual(set(credentials), {"owner", "member"})
            self.assertNotEqual(credentials["owner"][1], credentials["member"][1])

            service = Standin.__new__(Standin)
            service.https_port, service.ca_file = ports["httpsPort"], ports["caFile"]
            tokens = {role: sign_in(service, email, password) for role, (email, password) in credentials.items()}
            for role, token in tokens.items():
                with self.subTest(role=role):
                    self.assertEqual(call(service, "GET", "/api/v1/auth/me", token=token)[1]["role"], role)
            totals = {query: call(service, "GET", "/api/v1/accounts" + query, token=tokens["owner"])[1]["total"]
                      for query in ("", "?ungrouped=true", "?archived=true")}
            self.assertEqual(totals, {"": 4, "?ungrouped=true": 1, "?archived=true": 1})


if __name__ == "__main__":
    unittest.main()
