"""The stand-in through the Python helper other suites use: its control API,
and the service behaviour the front end signs in to (identity, registration,
organisation switch, invitations and e-mail verification, accounts,
cross-origin access, demo start)."""

import base64
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
import uuid
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import SERVER, PortTaken, Standin, StandinTestCase  # noqa: E402
import processes  # noqa: E402  (on the path through standin)
from waiting import wait_until  # noqa: E402

PASSWORD = "correct horse 1"


def call(service, method, path, body=None, token=None, headers=None):
    """(status, parsed JSON or None, headers) of one HTTPS request to the service."""
    trusted = ssl.create_default_context(cafile=service.ca_file)
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(
        service.https_url(path),
        data=data,
        method=method,
        headers={"content-type": "application/json", **(headers or {})},
    )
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


def start_on_a_free_port(cert_dir, attempts=5):
    """A stand-in on a port that was free a moment ago. Another test's
    connection may take that port before the stand-in binds it: then the
    next free port is tried."""
    for attempt in range(attempts):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        try:
            return port, Standin(https_port=port, cert_dir=cert_dir)
        except PortTaken:
            if attempt == attempts - 1:
                raise


class ControlTest(unittest.TestCase):
    def test_queued_answers_recorded_requests_and_reset(self):
        with Standin() as service:
            service.queue("POST", "/api/v1/x", [{"status": 201, "json": {"id": 1}}, {"status": 503}])
            trusted = ssl.create_default_context(cafile=service.ca_file)
            request = urllib.request.Request(service.https_url("/api/v1/x?a=1"), data=b"payload", method="POST")
            with urllib.request.urlopen(request, context=trusted, timeout=10) as answer:
                self.assertEqual((answer.status, json.loads(answer.read())), (201, {"id": 1}))
            with self.assertRaises(urllib.error.HTTPError) as second:
                urllib.request.urlopen(
                    urllib.request.Request(service.http_url("/api/v1/x"), data=b"", method="POST"), timeout=10
                )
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
            cert_dir = os.path.dirname(first.ca_file)
            port, fixed = start_on_a_free_port(cert_dir)
            with fixed:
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
        made = self.service.seed(
            {
                "organizations": [{"name": "甲"}, {"name": "乙"}],
                "users": [
                    {"email": email, "password": PASSWORD, "displayName": name}
                    for email, name in [
                        ("Owner@Example.com", "所有者"),
                        ("member@example.com", "成员"),
                        ("auditor@example.com", "审计"),
                        ("stranger@example.com", "外人"),
                        ("loner@example.com", "无团队"),
                    ]
                ],
            }
        )
        self.a, self.b = [o["id"] for o in made["organizations"]]
        self.users = {u["email"].split("@")[0].lower(): u for u in made["users"]}
        self.service.seed(
            {
                "memberships": [
                    {"userId": self.users["owner"]["id"], "organizationId": self.a, "role": "owner"},
                    {"userId": self.users["owner"]["id"], "organizationId": self.b, "role": "admin"},
                    {"userId": self.users["member"]["id"], "organizationId": self.a, "role": "member"},
                    {"userId": self.users["auditor"]["id"], "organizationId": self.a, "role": "auditor"},
                    {"userId": self.users["stranger"]["id"], "organizationId": self.b, "role": "owner"},
                ]
            }
        )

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
                status, body, _ = call(
                    self.service, "POST", "/api/v1/auth/login", {"email": email, "password": password}
                )
                self.assertEqual(status, expected)
                if expected == 200:
                    self.assertEqual(set(body), {"token"})
                else:
                    self.assertRegex(body["message"], r"[\u4e00-\u9fff]")
        self.assertNotIn(PASSWORD, json.dumps(self.service.data()))

    def test_every_route_resolves_the_bearer_to_user_organisation_and_role(self):
        tokens = {name: sign_in(self.service, f"{name}@example.com") for name in ("owner", "member", "auditor")}
        tokens["stranger"] = sign_in(self.service, "stranger@example.com")
        self.service.seed(
            {"tokens": [{"token": "seeded-token", "userId": self.users["member"]["id"], "organizationId": self.a}]}
        )
        expected = {
            "owner": (self.a, "甲", "owner"),
            "member": (self.a, "甲", "member"),
            "auditor": (self.a, "甲", "auditor"),
            "stranger": (self.b, "乙", "owner"),
        }
        for name, (organization, organization_name, role) in expected.items():
            with self.subTest(name=name):
                status, me, _ = call(self.service, "GET", "/api/v1/auth/me", token=tokens[name])
                self.assertEqual(status, 200)
                user = self.users[name]
                self.assertEqual(
                    me,
                    {
                        "user": {
                            "id": user["id"],
                            "email": user["email"],
                            "displayName": user["displayName"],
                            "emailVerified": True,
                        },
                        "organization": {"id": organization, "name": organization_name},
                        "role": role,
                    },
                )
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
        groups = self.service.seed(
            {"groups": [{"organizationId": self.a, "name": "G"}, {"organizationId": self.a, "name": "K"}]}
        )["groups"]
        g, k = [group["id"] for group in groups]
        h = self.service.seed({"groups": [{"organizationId": self.a, "name": "H", "parentGroupId": g}]})["groups"][0][
            "id"
        ]
        layout = [
            ("a0", g, "available"),
            ("a1", h, "available"),
            ("a2", None, "available"),
            ("a3", k, "in_use"),
            ("a4", None, "archived"),
            ("a5", g, "archived"),
            ("a6", None, "proxy_error"),
        ]
        accounts = self.service.seed(
            {
                "accounts": [
                    {
                        "organizationId": self.a,
                        "displayName": name,
                        "groupId": group,
                        "state": state,
                        "platform": "TikTok" if name == "a6" else "Web",
                        "accessRoles": {self.users["member"]["id"]: "viewer"} if name == "a0" else {},
                    }
                    for name, group, state in layout
                ]
                + [{"organizationId": self.b, "displayName": "b0"}]
            }
        )["accounts"]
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

    def test_a_lease_past_its_time_ends_without_a_request_about_its_account(self):
        # A program killed with its browser running never heartbeats nor releases
        # again: its account must not read "in_use" for good.
        _, ids = self.seed_accounts()
        owner = sign_in(self.service, "owner@example.com")
        lease_path = f"/api/v1/accounts/{ids['a0']}/leases"
        status, lease, _ = call(self.service, "POST", lease_path, {"deviceId": "d1", "requestId": "r1"}, owner)
        self.assertEqual(status, 200, lease)
        self.assertEqual(self.names("?state=in_use", owner)[0], ["a0", "a3"])

        self.service.advance_clock(121)
        self.assertEqual(self.names("?state=in_use", owner)[0], ["a3"])
        self.assertEqual(self.names("?state=recovering", owner)[0], ["a0"])
        # Its device, back, commits and releases it; the account is free again.
        self.assertEqual(
            call(
                self.service,
                "DELETE",
                f"{lease_path}/{lease['leaseId']}",
                {
                    **{k: lease[k] for k in ("leaseId", "sessionId", "deviceId")},
                    "fencingToken": lease["fencingToken"],
                    "reason": "stopped",
                },
                owner,
            )[0],
            204,
        )
        self.assertEqual(
            call(self.service, "GET", f"/api/v1/accounts/{ids['a0']}", token=owner)[1]["state"], "available"
        )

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
                    for field in (
                        "displayName",
                        "platform",
                        "environmentOs",
                        "groupId",
                        "state",
                        "occupiedBy",
                        "connectionMode",
                        "networkProfileId",
                        "fingerprintMode",
                        "userDataMode",
                        "fingerprintConfig",
                        "fingerprintDigest",
                        "currentUserDataRevision",
                        "updatedAt",
                    ):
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
                status, _, headers = call(
                    self.service,
                    "OPTIONS",
                    "/api/v1/auth/logout",
                    headers={
                        "origin": origin,
                        "access-control-request-method": "POST",
                        "access-control-request-headers": "authorization,content-type",
                    },
                )
                self.assertEqual(status, 204 if allowed else 403)
                self.assertEqual(headers.get("access-control-allow-origin"), origin if allowed else None)
                if allowed:
                    self.assertEqual(
                        set(headers["access-control-allow-headers"].split(", ")), {"authorization", "content-type"}
                    )
                    self.assertTrue(
                        {"GET", "POST", "PATCH", "PUT", "DELETE"}
                        <= set(headers["access-control-allow-methods"].split(", "))
                    )
                status, _, headers = call(
                    self.service, "GET", "/api/v1/auth/me", token=token, headers={"origin": origin}
                )
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("access-control-allow-origin"), origin if allowed else None)
        # A preflight is the stand-in's own answer: it neither uses up a queued answer nor shows in the log.
        self.service.queue("POST", "/api/v1/auth/logout", {"status": 500, "json": {"message": "退出失败"}})
        call(
            self.service,
            "OPTIONS",
            "/api/v1/auth/logout",
            headers={"origin": "ostrelin-app://localhost", "access-control-request-method": "POST"},
        )
        status, body, headers = call(
            self.service, "POST", "/api/v1/auth/logout", token=token, headers={"origin": "ostrelin-app://localhost"}
        )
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


def me(service, token):
    status, body, _ = call(service, "GET", "/api/v1/auth/me", token=token)
    assert status == 200, (status, body)
    return body


class RegistrationTest(StandinTestCase):
    """Registration codes and the team form of /auth/register."""

    def setUp(self):
        super().setUp()
        self.service.seed({"users": [{"email": "taken@example.com", "password": PASSWORD}]})

    def code_for(self, email):
        status, body, _ = call(self.service, "POST", "/api/v1/auth/registration-codes", {"email": email})
        self.assertEqual(status, 200, body)
        mail = self.service.outbox(body["email"])[-1]
        self.assertEqual(mail["kind"], "registration-code")
        return body, mail["code"]

    def test_a_code_is_issued_for_the_trimmed_lower_case_address_and_mailed(self):
        body, code = self.code_for("  New@Example.COM ")
        self.assertEqual(set(body), {"email", "token", "expiresAt", "retryAfter"})
        self.assertEqual((body["email"], body["retryAfter"]), ("new@example.com", 60))
        self.assertRegex(code, r"^\d{6}$")
        self.assertNotIn(code, body["token"])
        self.assertNotIn(body["token"], json.dumps(self.service.data()))

    def test_code_requests_that_are_refused(self):
        cases = [
            ("", 400),
            ("a@b", 400),
            ("a@.b.c", 400),
            ("a@b.c.", 400),
            ("a b@c.d", 400),
            ("@c.d", 400),
            (" Taken@Example.com", 409),
        ]
        for email, status in cases:
            with self.subTest(email=email):
                got, body, _ = call(self.service, "POST", "/api/v1/auth/registration-codes", {"email": email})
                self.assertEqual(got, status)
                self.assertRegex(body["message"], r"[\u4e00-\u9fff]")
        self.assertEqual(self.service.outbox(), [])

    def test_the_cool_down_refuses_with_a_message_and_the_seconds_left(self):
        first, first_code = self.code_for("new@example.com")
        self.service.advance_clock(45)
        status, body, _ = call(self.service, "POST", "/api/v1/auth/registration-codes", {"email": " NEW@example.com"})
        self.assertEqual((status, body["retryAfter"]), (429, 15))
        self.assertIn("15 秒", body["message"])
        self.assertEqual(self.code_for("other@example.com")[0]["email"], "other@example.com")  # per address

        self.service.advance_clock(15)
        second, second_code = self.code_for("new@example.com")
        # The new code replaces the old one.
        form = {"displayName": "新人", "email": "new@example.com", "password": PASSWORD, "organizationName": "新团队"}
        old = call(
            self.service,
            "POST",
            "/api/v1/auth/register",
            {**form, "registrationToken": first["token"], "verificationCode": first_code},
        )
        self.assertEqual(old[0], 400)
        new = call(
            self.service,
            "POST",
            "/api/v1/auth/register",
            {**form, "registrationToken": second["token"], "verificationCode": second_code},
        )
        self.assertEqual(new[0], 200, new[1])

    def test_the_team_form_needs_a_live_code_of_that_address(self):
        issued, code = self.code_for("new@example.com")
        other, other_code = self.code_for("other@example.com")
        wrong_digits = f"{(int(code) + 1) % 1000000:06d}"
        form = {
            "displayName": " 新人 ",
            "email": "  NEW@example.com ",
            "password": PASSWORD,
            "organizationName": " 新团队 ",
            "registrationToken": issued["token"],
            "verificationCode": code,
        }
        refusals = [
            ({"verificationCode": wrong_digits}, 0, 400),
            ({"registrationToken": other["token"]}, 0, 400),
            ({"registrationToken": other["token"], "verificationCode": other_code}, 0, 400),
            ({"registrationToken": "made-up"}, 0, 400),
            ({"registrationToken": None}, 0, 400),
            ({}, 600, 400),  # ten minutes later
            ({"organizationName": "  "}, 0, 400),
            ({"displayName": ""}, 0, 400),
            ({"password": "short"}, 0, 400),
            ({"password": "x" * 73}, 0, 400),
            ({"email": "taken@example.com"}, 0, 409),
        ]
        for change, later, status in refusals:
            with self.subTest(change=change, later=later):
                self.service.set_data({"clockOffsetMs": later * 1000})
                got, body, _ = call(self.service, "POST", "/api/v1/auth/register", {**form, **change})
                self.assertEqual(got, status, body)
                self.assertRegex(body["message"], r"[\u4e00-\u9fff]")
        self.service.set_data({"clockOffsetMs": 0})

        status, body, _ = call(self.service, "POST", "/api/v1/auth/register", form)
        self.assertEqual((status, set(body)), (200, {"token"}))
        self.assertEqual(
            me(self.service, body["token"]),
            {
                "user": {
                    **me(self.service, body["token"])["user"],
                    "email": "new@example.com",
                    "displayName": "新人",
                    "emailVerified": True,
                },
                "organization": {**me(self.service, body["token"])["organization"], "name": "新团队"},
                "role": "owner",
            },
        )
        self.assertEqual(me(self.service, sign_in(self.service, "new@example.com"))["role"], "owner")
        # The code is used up; the address now exists.
        self.assertEqual(call(self.service, "POST", "/api/v1/auth/register", form)[0], 409)


class OrganizationSwitchTest(StandinTestCase):
    def test_the_list_and_the_switch_for_members_only(self):
        made = self.service.seed(
            {
                "organizations": [{"name": "甲"}, {"name": "乙"}, {"name": "丙"}],
                "users": [{"email": "owner@example.com", "password": PASSWORD}],
            }
        )
        a, b, c = [o["id"] for o in made["organizations"]]
        user = made["users"][0]["id"]
        self.service.seed(
            {
                "memberships": [
                    {"userId": user, "organizationId": a, "role": "owner"},
                    {"userId": user, "organizationId": b, "role": "auditor"},
                ]
            }
        )
        token = sign_in(self.service, "owner@example.com")
        status, body, _ = call(self.service, "GET", "/api/v1/auth/organizations", token=token)
        self.assertEqual(
            (status, body),
            (
                200,
                {
                    "items": [
                        {"organization": {"id": a, "name": "甲"}, "role": "owner"},
                        {"organization": {"id": b, "name": "乙"}, "role": "auditor"},
                    ]
                },
            ),
        )

        for target in (c, "no-such-organisation"):
            with self.subTest(target=target):
                status, body, _ = call(self.service, "POST", f"/api/v1/auth/organizations/{target}/switch", token=token)
                self.assertEqual(status, 404)
                self.assertIn("message", body)
                self.assertEqual(me(self.service, token)["organization"]["id"], a)

        status, body, _ = call(self.service, "POST", f"/api/v1/auth/organizations/{b}/switch", token=token)
        self.assertEqual(status, 200)
        self.assertNotEqual(body["token"], token)
        self.assertEqual(
            (me(self.service, body["token"])["organization"]["id"], me(self.service, body["token"])["role"]),
            (b, "auditor"),
        )
        self.assertEqual(call(self.service, "GET", "/api/v1/auth/me", token=token)[0], 401)
        self.assertEqual(call(self.service, "GET", "/api/v1/auth/organizations")[0], 401)


class InvitationTest(StandinTestCase):
    """Team 甲 (owner 甲主) invites: a new address, an existing user of team 乙
    (known@example.com, proven address) and an unproven one; plus expired,
    revoked and already accepted invitations."""

    def setUp(self):
        super().setUp()
        made = self.service.seed(
            {
                "organizations": [{"name": "甲"}, {"name": "乙"}],
                "users": [
                    {"email": "boss@example.com", "password": PASSWORD, "displayName": "甲主"},
                    {"email": "Known@Example.com", "password": PASSWORD},
                    {"email": "unproven@example.com", "password": PASSWORD, "emailVerified": False},
                    {"email": "other@example.com", "password": PASSWORD},
                ],
            }
        )
        self.a, self.b = [o["id"] for o in made["organizations"]]
        boss, known, unproven, other = [u["id"] for u in made["users"]]
        self.service.seed(
            {
                "memberships": [
                    {"userId": boss, "organizationId": self.a, "role": "owner"},
                    {"userId": known, "organizationId": self.b, "role": "owner"},
                    {"userId": unproven, "organizationId": self.b, "role": "member"},
                    {"userId": other, "organizationId": self.b, "role": "member"},
                ]
            }
        )
        past = "2020-01-01T00:00:00.000Z"
        seeded = self.service.seed(
            {
                "invitations": [
                    {"organizationId": self.a, "email": "New.Person@Example.com", "role": "admin"},
                    {"organizationId": self.a, "email": "known@example.com", "role": "auditor", "code": "K7MP9-XQ2RH"},
                    {"organizationId": self.a, "email": "unproven@example.com"},
                    {"organizationId": self.a, "email": "known@example.com", "expiresAt": past},
                    {"organizationId": self.a, "email": "known@example.com", "state": "revoked"},
                    {"organizationId": self.a, "email": "known@example.com", "state": "accepted", "acceptedBy": other},
                ]
            }
        )["invitations"]
        self.inv = dict(zip(["new", "known", "unproven", "expired", "revoked", "taken"], seeded))

    def post(self, path, body, token=None):
        return call(self.service, "POST", "/api/v1" + path, body, token=token)

    def verification(self, email, confirm=True):
        """The requester's verification token for `email`, confirmed through the mailed link."""
        status, body, _ = self.post("/auth/email-verifications", {"email": email})
        self.assertEqual(status, 200, body)
        if confirm:
            link = self.service.outbox(body["email"])[-1]["link"]
            self.assertEqual(
                self.post("/auth/email-verifications/confirm", {"token": link.split("#token=")[1]})[0], 204
            )
        return body["token"]

    def test_seeded_invitations_are_mailed_with_code_and_links(self):
        mail = self.service.outbox(" new.person@EXAMPLE.com")
        self.assertEqual(len(mail), 1)
        token = self.inv["new"]["token"]
        self.assertRegex(token, r"^[A-Za-z0-9_.-]{32,160}$")
        self.assertEqual(
            (mail[0]["kind"], mail[0]["organization"], mail[0]["code"]), ("invitation", "甲", self.inv["new"]["code"])
        )
        self.assertTrue(mail[0]["link"].endswith(f"/invite#token={token}"))
        self.assertEqual(mail[0]["deepLink"], f"ostrelin://invite?token={token}")
        self.assertEqual(len(self.service.outbox()), 6)

    def test_preview_and_code(self):
        cases = [  # invitation, registered, state
            ("new", False, "pending"),
            ("known", True, "pending"),
            ("expired", True, "expired"),
            ("revoked", True, "revoked"),
            ("taken", True, "accepted"),
        ]
        for name, registered, state in cases:
            with self.subTest(name=name):
                status, body, _ = self.post("/auth/invitations/preview", {"token": self.inv[name]["token"]})
                self.assertEqual(status, 200)
                self.assertEqual(
                    {k: body[k] for k in ("id", "registered", "state", "invitedBy", "organization")},
                    {
                        "id": self.inv[name]["id"],
                        "registered": registered,
                        "state": state,
                        "invitedBy": "甲主",
                        "organization": {"id": self.a, "name": "甲"},
                    },
                )
                self.assertEqual(
                    (body["email"], body["role"], body["expiresAt"]),
                    (self.inv[name]["email"], self.inv[name]["role"], self.inv[name]["expiresAt"]),
                )
        for token in ["nope" * 10, "", None]:
            with self.subTest(token=token):
                self.assertEqual(self.post("/auth/invitations/preview", {"token": token})[0], 404)

        codes = [
            (" k7mp9-xq2rh ", self.inv["known"]["token"]),
            ("K7MP9-XQ2RH", self.inv["known"]["token"]),
            (self.inv["new"]["code"], self.inv["new"]["token"]),
            ("K7MP9XQ2RH", None),
            ("", None),
        ]
        for code, token in codes:
            with self.subTest(code=code):
                status, body, _ = self.post("/auth/invitations/code", {"code": code})
                self.assertEqual((status, body.get("token")), (200 if token else 404, token))

    def test_an_invitation_runs_out_by_the_clock(self):
        self.service.advance_clock(7 * 24 * 3600 + 1)
        status, body, _ = self.post("/auth/invitations/preview", {"token": self.inv["new"]["token"]})
        self.assertEqual((status, body["state"]), (200, "expired"))

    def test_email_verification_status_confirm_and_received(self):
        status, sent, _ = self.post("/auth/email-verifications", {"email": "  KNOWN@example.com "})
        self.assertEqual(
            (status, set(sent), sent["email"]), (200, {"token", "email", "expiresAt"}, "known@example.com")
        )
        link = self.service.outbox("known@example.com")[-1]
        self.assertEqual(link["kind"], "email-verification")
        self.assertRegex(link["link"], r"/verify-email#token=[A-Za-z0-9_-]+$")
        mailed = link["link"].split("#token=")[1]
        self.assertNotEqual(mailed, sent["token"])

        self.assertEqual(
            self.post("/auth/email-verifications/status", {"token": sent["token"]})[1], {"verified": False}
        )
        self.assertEqual(self.post("/auth/invitations/received", {"verificationToken": sent["token"]})[0], 403)
        # Holding the requester's token proves nothing: only the mailed link confirms.
        self.assertEqual(self.post("/auth/email-verifications/confirm", {"token": sent["token"]})[0], 404)
        self.assertEqual(self.post("/auth/email-verifications/confirm", {"token": mailed})[0], 204)
        self.assertEqual(self.post("/auth/email-verifications/status", {"token": sent["token"]})[1], {"verified": True})
        status, body, _ = self.post("/auth/invitations/received", {"verificationToken": sent["token"]})
        self.assertEqual((status, [item["id"] for item in body["items"]]), (200, [self.inv["known"]["id"]]))

        self.service.advance_clock(30 * 60)
        for path, body in [
            ("/auth/email-verifications/status", {"token": sent["token"]}),
            ("/auth/email-verifications/status", {"token": "made-up"}),
            ("/auth/email-verifications/confirm", {"token": mailed}),
            ("/auth/invitations/received", {"verificationToken": sent["token"]}),
        ]:
            with self.subTest(path=path, token=next(iter(body.values()))[:8]):
                status, answer, _ = self.post(path, body)
                self.assertEqual(status, 404)
                self.assertRegex(answer["message"], r"[\u4e00-\u9fff]")

    def test_pending_invitations_of_the_signed_in_users_proven_address(self):
        cases = [
            ("known@example.com", [self.inv["known"]["id"]]),
            ("unproven@example.com", []),
            ("other@example.com", []),
        ]
        for email, ids in cases:
            with self.subTest(email=email):
                status, body, _ = call(
                    self.service, "GET", "/api/v1/auth/invitations/pending", token=sign_in(self.service, email)
                )
                self.assertEqual((status, [item["id"] for item in body["items"]]), (200, ids))
        self.assertEqual(call(self.service, "GET", "/api/v1/auth/invitations/pending")[0], 401)

    def entry_cases(self):
        """(name, request maker, status): each runs on fresh invitations."""
        known = lambda **more: {"email": " KNOWN@example.com", "password": PASSWORD, **more}
        newcomer = lambda **more: {
            "displayName": "新人",
            "email": " new.person@example.COM ",
            "password": PASSWORD,
            **more,
        }
        return [
            # join as an existing user (password checked)
            ("join by link", lambda: ("/auth/invitations/join", known(token=self.inv["known"]["token"]), None), 200),
            (
                "join, wrong password",
                lambda: (
                    "/auth/invitations/join",
                    known(token=self.inv["known"]["token"], password="wrong password"),
                    None,
                ),
                400,
            ),
            (
                "join another address's link",
                lambda: ("/auth/invitations/join", known(token=self.inv["new"]["token"]), None),
                403,
            ),
            (
                "join by id, no verification",
                lambda: ("/auth/invitations/join", known(invitationId=self.inv["known"]["id"]), None),
                403,
            ),
            (
                "join by id, unconfirmed",
                lambda: (
                    "/auth/invitations/join",
                    known(
                        invitationId=self.inv["known"]["id"],
                        verificationToken=self.verification("known@example.com", False),
                    ),
                    None,
                ),
                403,
            ),
            (
                "join by id, another address verified",
                lambda: (
                    "/auth/invitations/join",
                    known(
                        invitationId=self.inv["known"]["id"], verificationToken=self.verification("other@example.com")
                    ),
                    None,
                ),
                403,
            ),
            (
                "join by id, verified",
                lambda: (
                    "/auth/invitations/join",
                    known(
                        invitationId=self.inv["known"]["id"], verificationToken=self.verification("known@example.com")
                    ),
                    None,
                ),
                200,
            ),
            ("join expired", lambda: ("/auth/invitations/join", known(token=self.inv["expired"]["token"]), None), 410),
            ("join revoked", lambda: ("/auth/invitations/join", known(token=self.inv["revoked"]["token"]), None), 410),
            (
                "join accepted by another user",
                lambda: ("/auth/invitations/join", known(token=self.inv["taken"]["token"]), None),
                409,
            ),
            ("join unknown", lambda: ("/auth/invitations/join", known(token="x" * 40), None), 404),
            # accept while signed in
            (
                "accept by link",
                lambda: (
                    "/auth/invitations/accept",
                    {"token": self.inv["known"]["token"]},
                    sign_in(self.service, "known@example.com"),
                ),
                200,
            ),
            (
                "accept signed in as another address",
                lambda: (
                    "/auth/invitations/accept",
                    {"token": self.inv["known"]["token"]},
                    sign_in(self.service, "other@example.com"),
                ),
                403,
            ),
            (
                "accept by id, own address proven",
                lambda: (
                    "/auth/invitations/accept",
                    {"invitationId": self.inv["known"]["id"]},
                    sign_in(self.service, "known@example.com"),
                ),
                200,
            ),
            (
                "accept by id, own address unproven",
                lambda: (
                    "/auth/invitations/accept",
                    {"invitationId": self.inv["unproven"]["id"]},
                    sign_in(self.service, "unproven@example.com"),
                ),
                403,
            ),
            (
                "accept by id, unproven but verified now",
                lambda: (
                    "/auth/invitations/accept",
                    {
                        "invitationId": self.inv["unproven"]["id"],
                        "verificationToken": self.verification("unproven@example.com"),
                    },
                    sign_in(self.service, "unproven@example.com"),
                ),
                200,
            ),
            (
                "accept revoked",
                lambda: (
                    "/auth/invitations/accept",
                    {"token": self.inv["revoked"]["token"]},
                    sign_in(self.service, "known@example.com"),
                ),
                410,
            ),
            (
                "accept signed out",
                lambda: ("/auth/invitations/accept", {"token": self.inv["known"]["token"]}, None),
                401,
            ),
            # register by invitation
            (
                "register by link",
                lambda: ("/auth/register", newcomer(invitationToken=self.inv["new"]["token"]), None),
                200,
            ),
            (
                "register another address's link",
                lambda: (
                    "/auth/register",
                    newcomer(email="someone@example.com", invitationToken=self.inv["new"]["token"]),
                    None,
                ),
                403,
            ),
            (
                "register by id, no verification",
                lambda: ("/auth/register", newcomer(invitationId=self.inv["new"]["id"]), None),
                403,
            ),
            (
                "register by id, verified",
                lambda: (
                    "/auth/register",
                    newcomer(
                        invitationId=self.inv["new"]["id"],
                        verificationToken=self.verification("new.person@example.com"),
                    ),
                    None,
                ),
                200,
            ),
            (
                "register an existing address",
                lambda: (
                    "/auth/register",
                    {**known(token=None), "displayName": "x", "invitationToken": self.inv["known"]["token"]},
                    None,
                ),
                409,
            ),
            (
                "register expired",
                lambda: (
                    "/auth/register",
                    newcomer(invitationToken=self.inv["expired"]["token"], email="known2@example.com"),
                    None,
                ),
                410,
            ),
        ]

    def test_who_may_enter_an_invitation(self):
        changed = False
        for name, make, status in self.entry_cases():
            with self.subTest(name=name):
                if changed:  # a refusal changes nothing; after an entry the invitations start afresh
                    self.setUp()
                path, body, token = make()
                got, answer, _ = self.post(path, body, token=token)
                changed = got == 200
                self.assertEqual(got, status, answer)
                if status != 200:
                    self.assertRegex(answer["message"], r"[\u4e00-\u9fff]")
                    continue
                identity = me(self.service, answer["token"])
                email = identity["user"]["email"]
                invitation = next(i for i in self.inv.values() if i["email"].lower() == email.lower())
                self.assertEqual((identity["organization"]["id"], identity["role"]), (self.a, invitation["role"]))
                if path == "/auth/register":
                    self.assertEqual((email, identity["user"]["emailVerified"]), ("new.person@example.com", True))

    def test_expired_and_revoked_say_so(self):
        for name, word in [("expired", "过期"), ("revoked", "撤销")]:
            with self.subTest(name=name):
                status, body, _ = self.post(
                    "/auth/invitations/join",
                    {"token": self.inv[name]["token"], "email": "known@example.com", "password": PASSWORD},
                )
                self.assertEqual(status, 410)
                self.assertIn(word, body["message"])

    def test_an_accepted_invitation_lets_in_again_only_who_accepted_it(self):
        token = self.inv["known"]["token"]
        first = self.post(
            "/auth/invitations/join", {"token": token, "email": "known@example.com", "password": PASSWORD}
        )
        self.assertEqual(first[0], 200)
        preview = self.post("/auth/invitations/preview", {"token": token})[1]
        self.assertEqual(preview["state"], "accepted")
        again = self.post(
            "/auth/invitations/join", {"token": token, "email": "known@example.com", "password": PASSWORD}
        )
        self.assertEqual(again[0], 200)
        accepted = self.post("/auth/invitations/accept", {"token": token}, token=again[1]["token"])
        self.assertEqual((accepted[0], me(self.service, accepted[1]["token"])["organization"]["id"]), (200, self.a))
        memberships = [m for m in self.service.data()["memberships"] if m["organizationId"] == self.a]
        self.assertEqual(len(memberships), 2)  # the owner and the one who joined, once
        self.assertEqual(
            self.post("/auth/invitations/join", {"token": token, "email": "other@example.com", "password": PASSWORD})[
                0
            ],
            403,
        )


class DemoTest(unittest.TestCase):
    def test_demo_members_sign_in_with_the_printed_passwords(self):
        with tempfile.TemporaryDirectory() as folder:
            process = processes.start(
                ["node", SERVER, "--state-dir", folder, "--watch-stdin", "--demo"],
                stdin=subprocess.PIPE,
                stdout=subprocess.PIPE,
                text=True,
            )
            self.addCleanup(process.stdout.close)
            self.addCleanup(processes.stop, process, 10)
            self.addCleanup(process.stdin.close)
            ports = json.loads(process.stdout.readline())
            credentials, invitation = {}, {}
            while line := process.stdout.readline().strip():
                words = line.split()
                if len(words) == 4 and words[2] == "password":
                    credentials[words[0]] = (words[1], words[3])
                if len(words) == 2 and words[0] in ("code", "link"):
                    invitation[words[0]] = words[1]
            self.assertEqual(set(credentials), {"owner", "admin", "member", "auditor"})
            self.assertEqual(len({password for _, password in credentials.values()}), 4)

            service = Standin.__new__(Standin)
            service.https_port, service.ca_file = ports["httpsPort"], ports["caFile"]
            service.http_port, service.control_secret = ports["httpPort"], ports["controlSecret"]
            tokens = {role: sign_in(service, email, password) for role, (email, password) in credentials.items()}
            for role, token in tokens.items():
                with self.subTest(role=role):
                    self.assertEqual(call(service, "GET", "/api/v1/auth/me", token=token)[1]["role"], role)
            totals = {
                query: call(service, "GET", "/api/v1/accounts" + query, token=tokens["owner"])[1]["total"]
                for query in ("", "?ungrouped=true", "?archived=true")
            }
            self.assertEqual(totals, {"": 4, "?ungrouped=true": 1, "?archived=true": 1})
            # The organisation pages have something to show: audit events, and collected posts
            # whose authors are merged by platform user id (two posts of one author).
            self.assertEqual(len(call(service, "GET", "/api/v1/audit-events", token=tokens["auditor"])[1]["items"]), 6)
            contents = call(
                service, "GET", "/api/v1/collected-contents?search=&platform=&kind=&offset=0", token=tokens["member"]
            )[1]
            users = call(service, "GET", "/api/v1/collected-users?search=&platform=&offset=0", token=tokens["member"])[
                1
            ]
            self.assertEqual((contents["total"], users["total"]), (3, 2))
            self.assertEqual(sorted(user["contentCount"] for user in users["items"]), [1, 2])

            # The printed invitation: its code gives the token of its link; the invitee has no account yet.
            status, body, _ = call(service, "POST", "/api/v1/auth/invitations/code", {"code": invitation["code"]})
            self.assertEqual(invitation["link"], f"ostrelin://invite?token={body['token']}")
            status, preview, _ = call(service, "POST", "/api/v1/auth/invitations/preview", {"token": body["token"]})
            self.assertEqual(
                (preview["organization"]["name"], preview["registered"], preview["state"]), ("演示团队", False, "pending")
            )
            self.check_control_api(service, credentials)
            self.check_demo_web(service, tokens["owner"])
            self.check_demo_jobs(service, tokens["owner"])

            # Mail sent from now on shows on the console.
            status, body, _ = call(service, "POST", "/api/v1/auth/registration-codes", {"email": "Try@Demo.test"})
            self.assertEqual(status, 200)
            self.assertRegex(process.stdout.readline(), r"^mail to try@demo\.test: registration code \d{6}$")

    def check_control_api(self, service, credentials):
        """Control requests need the secret of this start, on both ports; the log of
        received requests holds no password."""
        for url in (service.http_url("/__standin/received"), service.https_url("/__standin/received")):
            for headers in ({}, {"x-standin-control": "guess"}, {"x-standin-control": service.control_secret[:-1]}):
                with self.subTest(url=url, headers=headers):
                    request = urllib.request.Request(url, headers=headers)
                    context = ssl.create_default_context(cafile=service.ca_file)
                    with self.assertRaises(urllib.error.HTTPError) as refused:
                        urllib.request.urlopen(
                            request, timeout=10, context=context if url.startswith("https") else None
                        )
                    self.assertEqual(refused.exception.code, 403)
        seeded = urllib.request.Request(
            service.http_url("/__standin/seed"),
            data=b'{"users":[{"email":"x@y.z"}]}',
            method="POST",
            headers={"content-type": "text/plain"},
        )
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(seeded, timeout=10)
        self.assertEqual(refused.exception.code, 403)
        logins = service.received("/api/v1/auth/login")
        self.assertEqual(len(logins), 4)
        log = json.dumps(logins)
        for _, password in credentials.values():
            self.assertNotIn(password, log)

    def check_demo_jobs(self, service, token):
        """An AI generation of the demo finishes by itself with a result; each channel
        has a connected publishing account with an identity that may publish."""
        model = next(
            m for m in call(service, "GET", "/api/v1/ai/models", token=token)[1]["items"] if m["capability"] == "text"
        )
        job = str(uuid.uuid4())
        status, _, _ = call(
            service,
            "POST",
            "/api/v1/content-ai/generations",
            {"id": job, "mode": "write", "modelId": model["id"], "instruction": "春季新品", "sessionId": str(uuid.uuid4())},
            token=token,
        )
        self.assertEqual(status, 201)

        def generation():
            return call(service, "GET", f"/api/v1/content-ai/generations/{job}", token=token)[1]

        wait_until(lambda: generation()["state"] == "succeeded", 30, "the generation to succeed", step=0.2)
        generation = generation()
        self.assertIn("春季新品", generation["operation"]["result"]["text"])

        connections = call(service, "GET", "/api/v1/platform-connections?offset=0&limit=24", token=token)[1]["items"]
        self.assertEqual(
            sorted(c["providerKey"] for c in connections if c["status"] == "connected"), ["instagram", "tiktok"]
        )
        for connection in connections:
            assets = call(service, "GET", f"/api/v1/platform-connections/{connection['id']}/assets", token=token)[1][
                "items"
            ]
            self.assertEqual([a["accessState"] for a in assets], ["active"])

    def check_demo_web(self, service, token):
        """The catalogue lists the platforms the accounts use, with start pages the
        demo serves; the demo proxy answers for the demo's names and tunnels only to
        the service, and only with its credentials."""
        catalogue = call(service, "GET", "/api/v1/platform-catalog", token=token)[1]["items"]
        accounts = call(service, "GET", "/api/v1/accounts", token=token)[1]["items"]
        self.assertLessEqual({account["platform"] for account in accounts}, {entry["name"] for entry in catalogue})
        for entry in catalogue:
            with urllib.request.urlopen(entry["url"], timeout=10) as page:
                self.assertIn(entry["name"], page.read().decode())
        [proxy] = call(service, "GET", "/api/v1/network-profiles", token=token)[1]["items"]
        self.assertEqual((proxy["type"], proxy["host"], proxy["authType"]), ("http", "127.0.0.1", "username_password"))

        def through_proxy(head, credentials=True):
            with socket.create_connection(("127.0.0.1", proxy["port"]), timeout=10) as connection:
                if credentials:
                    basic = base64.b64encode(f"{proxy['username']}:{proxy['password']}".encode()).decode()
                    head += f"Proxy-Authorization: Basic {basic}\r\n"
                connection.sendall((head + "\r\n").encode())
                answer = b""
                while b"\r\n\r\n" not in answer and (chunk := connection.recv(4096)):
                    answer += chunk
                return answer.split(b" ", 2)[1].decode(), answer

        service_host = f"127.0.0.1:{service.https_port}"
        cases = [
            (f"CONNECT {service_host} HTTP/1.1\r\nHost: {service_host}\r\n", True, "200"),
            (f"CONNECT {service_host} HTTP/1.1\r\nHost: {service_host}\r\n", False, "407"),
            ("CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n", True, "403"),
            (
                "GET http://exit.demo.ostrelin.test/demo-proxy/check HTTP/1.1\r\nHost: exit.demo.ostrelin.test\r\n",
                True,
                "200",
            ),
            ("GET http://example.com/ HTTP/1.1\r\nHost: example.com\r\n", True, "403"),
        ]
        for head, credentials, status in cases:
            with self.subTest(head=head.split("\r\n")[0], credentials=credentials):
                self.assertEqual(through_proxy(head, credentials)[0], status)
        self.assertIn(b'"exitIp":"203.0.113.10"', through_proxy(cases[3][0])[1])


if __name__ == "__main__":
    unittest.main()
