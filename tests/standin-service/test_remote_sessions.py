"""The stand-in's cloud browsers: start requests waiting for the account and
for a cloud slot, sessions moving through their phases, control by device and
epoch, the older direct start, the roles, and the media page."""

import os
import ssl
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import StandinTestCase  # noqa: E402
from test_standin import call  # noqa: E402

FAST = {"acceptedMs": 0, "provisioningMs": 0, "stoppingMs": 0, "committingMs": 0, "requestExpiryMs": 60000}


class RemoteSessionsTest(StandinTestCase):
    def setUp(self):
        super().setUp()
        made = self.service.seed(
            {
                "organizations": [{"name": "甲"}],
                "users": [
                    {"email": f"{role}@example.com", "password": "pw"} for role in ("owner", "member", "auditor")
                ],
            }
        )
        org = made["organizations"][0]["id"]
        users = {u["email"].split("@")[0]: u["id"] for u in made["users"]}
        accounts = self.service.seed(
            {
                "memberships": [{"userId": users[role], "organizationId": org, "role": role} for role in users],
                "tokens": [{"token": f"t-{role}", "userId": users[role], "organizationId": org} for role in users],
                "accounts": [
                    {
                        "organizationId": org,
                        "displayName": name,
                        "accessRoles": {users["member"]: "viewer"} if name == "只看" else {},
                    }
                    for name in ("一号", "二号", "只看")
                ],
            }
        )["accounts"]
        self.one, self.two, self.viewed = (a["id"] for a in accounts)
        self.service.set_data({"remoteDelays": FAST, "remoteSlots": 1})

    def send(self, method, path, body=None, role="owner"):
        status, answer, _ = call(self.service, method, "/api/v1" + path, body, token=f"t-{role}")
        return status, answer

    def start(self, account, request_id, device="dev-a", role="owner", route="remote-start-requests"):
        return self.send("POST", f"/accounts/{account}/{route}", {"requestId": request_id, "deviceId": device}, role)

    def account(self, account):
        return self.send("GET", f"/accounts/{account}")[1]

    def test_a_request_waits_for_a_slot_binds_and_its_session_is_controlled_taken_and_stopped(self):
        status, first = self.start(self.one, "req-1")
        self.assertEqual((status, first["state"]), (201, "bound"))
        session = first["session"]
        self.assertEqual(self.account(self.one)["occupiedBy"]["type"], "remote_agent")
        self.assertEqual(self.start(self.one, "req-1")[1]["id"], first["id"])

        status, second = self.start(self.two, "req-2")
        self.assertEqual((second["state"], second["reason"]), ("waiting", "cloud_capacity"))
        self.assertEqual(self.send("GET", "/remote-start-requests")[1], {"accountIds": [self.two]})

        sid = session["id"]
        status, answer = self.send("POST", f"/remote-sessions/{sid}/control", {"deviceId": "dev-a", "controlEpoch": 1})
        self.assertEqual(answer["session"]["phase"], "running")
        media = answer["mediaUrl"]
        self.assertTrue(media.startswith("https://") and media.endswith(f"/remote-media/{sid}/1"), media)
        again = self.send("POST", f"/remote-sessions/{sid}/control", {"deviceId": "dev-a", "controlEpoch": 1})[1]
        self.assertEqual(again["mediaUrl"], media)

        for body in ({"deviceId": "dev-b", "controlEpoch": 1}, {"deviceId": "dev-a", "controlEpoch": 0}):
            self.assertEqual(self.send("POST", f"/remote-sessions/{sid}/control", body)[0], 409, body)
        self.assertEqual(
            self.send("POST", f"/remote-sessions/{sid}/take-control", {"deviceId": "dev-b", "controlEpoch": 0})[0], 409
        )
        status, taken = self.send(
            "POST", f"/remote-sessions/{sid}/take-control", {"deviceId": "dev-b", "controlEpoch": 1}
        )
        self.assertEqual((taken["session"]["controllerDeviceId"], taken["session"]["controlEpoch"]), ("dev-b", 2))
        self.assertTrue(taken["mediaUrl"].endswith("/2"))
        self.assertEqual(
            self.send("POST", f"/remote-sessions/{sid}/stop", {"deviceId": "dev-a", "controlEpoch": 2})[0], 409
        )
        status, stopped = self.send("POST", f"/remote-sessions/{sid}/stop", {"deviceId": "dev-b", "controlEpoch": 2})
        self.assertEqual(stopped["session"]["phase"], "stopping")

        self.assertEqual(self.send("GET", f"/remote-sessions/{sid}")[1]["phase"], "released")
        self.assertEqual(self.account(self.one)["state"], "available")
        self.assertEqual(self.send("GET", f"/accounts/{self.one}/remote-session")[1], None)
        bound = self.send("GET", f"/remote-start-requests/{second['id']}")[1]
        self.assertEqual(bound["state"], "bound")
        self.assertEqual(self.send("POST", f"/remote-start-requests/{second['id']}/cancel")[1]["state"], "bound")

        actions = [e["action"] for e in self.service.data()["auditEvents"]]
        # Only actions the audit page has a label for.
        self.assertEqual(
            set(actions), {"account.remote.start", "account.remote.take_control", "account.remote.stop_requested"}
        )

    def test_a_leased_account_waits_as_busy_and_a_cancelled_request_is_left_alone(self):
        self.send("POST", f"/accounts/{self.one}/leases", {"deviceId": "dev-a", "requestId": "lease-1"})
        request = self.start(self.one, "req-1")[1]
        self.assertEqual((request["state"], request["reason"]), ("waiting", "account_busy"))
        self.assertEqual(self.send("GET", f"/accounts/{self.one}/remote-start-request")[1]["id"], request["id"])
        self.assertEqual(self.send("POST", f"/remote-start-requests/{request['id']}/cancel")[1]["state"], "cancelled")
        self.assertEqual(self.send("GET", f"/accounts/{self.one}/remote-start-request")[0], 404)

    def test_a_request_expires_by_the_service_clock(self):
        self.start(self.one, "req-1")
        request = self.start(self.two, "req-2")[1]
        self.service.advance_clock(61)
        self.assertEqual(self.send("GET", f"/remote-start-requests/{request['id']}")[1]["state"], "expired")

    def test_an_older_service_starts_directly_and_knows_no_start_requests(self):
        self.service.set_data({"remoteStartRequestsOff": True})
        self.assertEqual(self.start(self.one, "req-1")[0], 404)
        status, session = self.start(self.one, "req-1", route="remote-start")
        self.assertEqual((status, "state" in session), (201, False))
        self.assertEqual(self.start(self.one, "req-1", route="remote-start")[1]["id"], session["id"])
        self.assertEqual(self.start(self.two, "req-2", route="remote-start")[0], 409)
        for path in ("/remote-start-requests", f"/accounts/{self.one}/remote-start-request"):
            self.assertEqual(self.send("GET", path)[0], 404, path)

    def test_only_operators_of_the_account_start_it(self):
        self.assertEqual(self.start(self.one, "req-a", role="auditor")[0], 403)
        self.assertEqual(self.start(self.viewed, "req-v", role="member")[0], 403)
        self.assertEqual(self.start(self.one, "req-m", role="member")[0], 201)

    def test_the_media_page_shows_the_account_and_stores_reports(self):
        session = self.start(self.one, "req-1")[1]["session"]
        media = self.send(
            "POST", f"/remote-sessions/{session['id']}/control", {"deviceId": "dev-a", "controlEpoch": 1}
        )[1]["mediaUrl"]
        trusted = ssl.create_default_context(cafile=self.service.ca_file)
        with urllib.request.urlopen(media, context=trusted, timeout=10) as answer:
            page = answer.read().decode()
        self.assertIn("一号", page)
        report = urllib.request.Request(
            media + "/reports",
            data=b'{"kind":"input","type":"keydown"}',
            method="POST",
            headers={"content-type": "application/json"},
        )
        urllib.request.urlopen(report, context=trusted, timeout=10).close()
        self.assertEqual(self.service.data()["remoteMediaReports"][0]["type"], "keydown")


if __name__ == "__main__":
    unittest.main()
