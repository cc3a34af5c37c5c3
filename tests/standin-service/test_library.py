"""The stand-in's content library and media library: what the front end's
content and media pages rely on (validation, revisions, roles, the resumable
upload protocol, organisation separation)."""

import hashlib
import os
import ssl
import sys
import unittest
import urllib.error
import urllib.request
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import StandinTestCase  # noqa: E402
from test_standin import call  # noqa: E402

ORG = "11111111-1111-4111-8111-111111111111"
OTHER_ORG = "22222222-2222-4222-8222-222222222222"


class LibraryTest(StandinTestCase):
    def setUp(self):
        super().setUp()
        users = [
            {"id": f"u-{role}", "email": f"{role}@example.test", "password": "password 1", "displayName": role}
            for role in ("member", "auditor", "stranger")
        ]
        self.service.seed(
            {
                "organizations": [{"id": ORG, "name": "一"}, {"id": OTHER_ORG, "name": "二"}],
                "users": users,
                "memberships": [
                    {"userId": "u-member", "organizationId": ORG, "role": "member"},
                    {"userId": "u-auditor", "organizationId": ORG, "role": "auditor"},
                    {"userId": "u-stranger", "organizationId": OTHER_ORG, "role": "owner"},
                ],
                "tokens": [
                    {"token": role, "userId": f"u-{role}", "organizationId": org}
                    for role, org in (("member", ORG), ("auditor", ORG), ("stranger", OTHER_ORG))
                ],
            }
        )

    def put(self, url, data):
        trusted = ssl.create_default_context(cafile=self.service.ca_file)
        request = urllib.request.Request(url, data=data, method="PUT")
        try:
            with urllib.request.urlopen(request, context=trusted, timeout=10) as answer:
                return answer.status
        except urllib.error.HTTPError as error:
            return error.code

    def upload(self, data, name="a.png", media_id=None, token="member"):
        """(start answer, complete answer) of one upload of `data`."""
        media_id = media_id or str(uuid.uuid4())
        status, started, _ = call(
            self.service,
            "POST",
            "/api/v1/content-media/uploads",
            {"id": media_id, "name": name, "size": len(data), "digest": hashlib.sha256(data).hexdigest()},
            token,
        )
        self.assertEqual(status, 200, started)
        if "transfer" not in started:
            return started, None
        self.assertEqual(self.put(started["transfer"]["url"], data), 200)
        status, done, _ = call(
            self.service, "POST", f"/api/v1/content-media/{media_id}/complete", {"uploadId": started["uploadId"]}, token
        )
        self.assertEqual(status, 200, done)
        return started, done

    def test_resumable_upload(self):
        media_id = str(uuid.uuid4())
        data = b"\x89PNG fake bytes"
        path = "/api/v1/content-media/uploads"
        body = {"id": media_id, "name": "a.png", "size": len(data), "digest": hashlib.sha256(data).hexdigest()}
        _, first, _ = call(self.service, "POST", path, body, "member")
        complete = f"/api/v1/content-media/{media_id}/complete"
        self.assertEqual(call(self.service, "POST", complete, {"uploadId": first["uploadId"]}, "member")[0], 422)
        self.assertEqual(call(self.service, "POST", complete, {"uploadId": "unknown"}, "member")[0], 404)
        self.assertEqual(self.put(first["transfer"]["url"], data[:-1]), 400)
        self.assertEqual(self.put(first["transfer"]["url"], data[:-1] + b"?"), 400)
        # Starting again with the same id opens a new upload for the same media.
        _, second, _ = call(self.service, "POST", path, body, "member")
        self.assertEqual(second["media"]["id"], media_id)
        self.assertNotEqual(second["uploadId"], first["uploadId"])
        self.assertEqual(self.put(second["transfer"]["url"], data), 200)
        status, done, _ = call(self.service, "POST", complete, {"uploadId": second["uploadId"]}, "member")
        self.assertEqual((status, done["status"], done["size"]), (200, "ready", len(data)))
        # The same bytes again: that media, ready, nothing to transfer; another organisation uploads its own.
        again, _ = self.upload(data, "b.png")
        self.assertEqual((again["media"]["id"], "transfer" in again), (media_id, False))
        theirs, _ = self.upload(data, "c.png", token="stranger")
        self.assertIn("transfer", theirs)
        _, listed, _ = call(self.service, "GET", "/api/v1/content-media", token="member")
        self.assertEqual([item["id"] for item in listed["items"]], [media_id])

    def test_start_refusals(self):
        digest = "0" * 64
        cases = [
            ("an auditor", {"id": str(uuid.uuid4()), "name": "a.png", "size": 1, "digest": digest}, "auditor", 403),
            ("an unknown type", {"id": str(uuid.uuid4()), "name": "a.exe", "size": 1, "digest": digest}, "member", 422),
            ("an empty file", {"id": str(uuid.uuid4()), "name": "a.pdf", "size": 0, "digest": digest}, "member", 422),
            (
                "an image over 20 MiB",
                {"id": str(uuid.uuid4()), "name": "a.png", "size": 20 * 1024 * 1024 + 1, "digest": digest},
                "member",
                422,
            ),
            (
                "a video of 100 MiB",
                {"id": str(uuid.uuid4()), "name": "a.mp4", "size": 100 * 1024 * 1024, "digest": digest},
                "member",
                200,
            ),
            ("an id that is no UUID", {"id": "x", "name": "a.png", "size": 1, "digest": digest}, "member", 422),
            ("a short digest", {"id": str(uuid.uuid4()), "name": "a.png", "size": 1, "digest": "ab"}, "member", 422),
        ]
        for what, body, token, status in cases:
            with self.subTest(what):
                self.assertEqual(call(self.service, "POST", "/api/v1/content-media/uploads", body, token)[0], status)

    def test_rename_and_delete(self):
        _, media = self.upload(b"bytes", "a.pdf")
        path = f"/api/v1/content-media/{media['id']}"
        for name, status in [
            ("a/b.png", 422),
            ("..", 422),
            ("a\\b", 422),
            ("a\u0007b", 422),
            ("", 422),
            ("x" * 201, 422),
            (" 新名字.pdf ", 200),
        ]:
            with self.subTest(name=name):
                self.assertEqual(call(self.service, "PATCH", path, {"name": name}, "member")[0], status)
        self.assertEqual(call(self.service, "GET", path, token="member")[1]["url"].split("/")[-1], media["id"])
        self.assertEqual(call(self.service, "PATCH", path, {"name": "y.pdf"}, "auditor")[0], 403)
        self.assertEqual(call(self.service, "DELETE", path, token="stranger")[0], 404)
        self.assertEqual(call(self.service, "DELETE", path, token="auditor")[0], 403)
        self.assertEqual(call(self.service, "DELETE", path, token="member")[0], 204)
        self.assertEqual(call(self.service, "GET", path, token="member")[0], 404)

    def test_content_validation_revisions_and_roles(self):
        _, image = self.upload(b"image bytes", "a.png")
        _, pdf = self.upload(b"pdf bytes", "a.pdf")
        path = "/api/v1/contents"
        refused = [
            ("41 attachments", {"mediaIds": [image["id"]] * 41}),
            ("a cover that is not attached", {"mediaIds": [], "coverId": image["id"]}),
            ("a cover that is no image", {"mediaIds": [pdf["id"]], "coverId": pdf["id"]}),
            ("a body over 50,000 characters", {"body": "😀" * 50001}),
            ("a name over 200", {"name": "x" * 201}),
            ("a title over 500", {"title": "x" * 501}),
            ("a link over 2048", {"link": "https://a/" + "x" * 2039}),
        ]
        for what, fields in refused:
            with self.subTest(what):
                self.assertEqual(call(self.service, "POST", path, {"expectedRevision": 0, **fields}, "member")[0], 422)
        status, created, _ = call(
            self.service,
            "POST",
            path,
            {
                "expectedRevision": 0,
                "body": "😀" * 50000,
                "mediaIds": [pdf["id"], image["id"]],
                "coverId": image["id"],
                "aiSources": [{"generationId": "g", "fields": ["body"]}],
            },
            "member",
        )
        self.assertEqual(status, 201, created)
        self.assertEqual(([m["id"] for m in created["media"]], created["revision"]), ([pdf["id"], image["id"]], 1))
        self.assertEqual(call(self.service, "POST", path, {"expectedRevision": 0}, "auditor")[0], 403)

        one = f"{path}/{created['id']}"
        self.assertEqual(call(self.service, "PATCH", one, {"expectedRevision": 1, "title": "t"}, "member")[0], 200)
        status, stale, _ = call(self.service, "PATCH", one, {"expectedRevision": 1, "title": "u"}, "member")
        self.assertEqual(status, 409)
        self.assertIn("当前修订 2", stale["message"])
        self.assertEqual(call(self.service, "GET", one, token="stranger")[0], 404)
        status, archived, _ = call(self.service, "POST", f"{one}/archive", {"expectedRevision": 2}, "member")
        self.assertEqual((status, archived["revision"], archived["archivedAt"] is not None), (200, 3, True))
        self.assertEqual(call(self.service, "PATCH", one, {"expectedRevision": 3, "title": "v"}, "member")[0], 409)
        self.assertEqual(call(self.service, "GET", f"{path}?archived=true", token="member")[1]["total"], 1)
        self.assertEqual(call(self.service, "GET", path, token="member")[1]["total"], 0)
        # A deleted attachment drops out of the content's media.
        call(self.service, "DELETE", f"/api/v1/content-media/{pdf['id']}", token="member")
        self.assertEqual([m["id"] for m in call(self.service, "GET", one, token="member")[1]["media"]], [image["id"]])

    def test_filters_and_statistics(self):
        for tags in (["新品", "品牌"], ["新品"]):
            call(self.service, "POST", "/api/v1/contents", {"expectedRevision": 0, "tags": tags}, "member")
        status, filters, _ = call(self.service, "GET", "/api/v1/contents/filters", token="member")
        self.assertEqual(
            (status, filters), (200, {"tags": ["品牌", "新品"], "authors": [{"id": "u-member", "name": "member"}]})
        )
        _, page, _ = call(self.service, "GET", "/api/v1/contents?tag=%E5%93%81%E7%89%8C", token="member")
        content_id = page["items"][0]["id"]
        stats = f"/api/v1/contents/{content_id}/statistics"
        self.assertIsNone(call(self.service, "GET", stats, token="auditor")[1]["summary"]["metrics"])
        self.service.set_data({"contentStatistics": {content_id: {"summary": {"metrics": {"views": 3}}}}})
        self.assertEqual(call(self.service, "GET", stats, token="auditor")[1]["summary"]["metrics"], {"views": 3})


if __name__ == "__main__":
    unittest.main(verbosity=2)
