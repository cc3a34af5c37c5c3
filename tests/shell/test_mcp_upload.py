#!/usr/bin/env python3
"""The upload_media road end to end: an agent's tool call through the gateway,
the scripted front end takes it and runs "mcp_upload_media" against the
service stand-in; and the refusals of the command itself."""
import json
import os
import sys
import tempfile
import threading
import unittest
import urllib.request

HERE = os.path.dirname(__file__)
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "standin-service"))
from harness_client import Harness  # noqa: E402
from standin import StandinTestCase  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
IDENTITY = {"userId": "u-1", "organizationId": "o-1"}
SERVICE_TOKEN = "service-token"
PNG = b"\x89PNG\r\n\x1a\n" + b"\x00" * 56


class McpUploadTest(StandinTestCase):
    def setUp(self):
        super().setUp()
        self.service.set_data({"token": SERVICE_TOKEN})
        self.tmp = tempfile.TemporaryDirectory()
        self.h = Harness(HARNESS, env={"OSTRELIN_API_CA_FILE": self.service.ca_file})
        self.assertEqual(self.h.call("mcp_heartbeat", {"identity": IDENTITY}), ("ok", None))

    def tearDown(self):
        self.h.close()
        self.tmp.cleanup()

    def agent_call(self, token, port, arguments, answers):
        body = json.dumps(
            {
                "jsonrpc": "2.0",
                "id": 1,
                "method": "tools/call",
                "params": {"name": "upload_media", "arguments": arguments},
            }
        ).encode()
        request = urllib.request.Request(
            "http://127.0.0.1:%d/mcp" % port,
            data=body,
            method="POST",
            headers={"authorization": "Bearer " + token, "content-type": "application/json"},
        )
        with urllib.request.urlopen(request, timeout=30) as answer:
            answers.append(json.loads(answer.read()))

    def test_agent_upload_through_the_front_end(self):
        path = os.path.join(self.tmp.name, "logo.jpg")  # the content is PNG
        with open(path, "wb") as f:
            f.write(PNG)
        kind, connection = self.h.call("mcp_connect", {"client": "api"})
        self.assertEqual(kind, "ok")
        token = connection["headers"]["Authorization"][len("Bearer ") :]
        port = int(connection["baseUrl"].split(":")[2].split("/")[0])
        answers = []
        agent = threading.Thread(target=self.agent_call, args=(token, port, {"filePath": path}, answers))
        agent.start()
        try:
            kind, request = self.h.call("mcp_next_request", {})
            while kind == "ok" and request is None:
                kind, request = self.h.call("mcp_next_request", {})
            self.assertEqual(request["tool"], "upload_media")
            kind, media = self.h.call(
                "mcp_upload_media",
                {
                    "requestId": request["requestId"],
                    "filePath": request["arguments"]["filePath"],
                    "apiBaseUrl": self.service.https_url("/api/v1"),
                    "token": SERVICE_TOKEN,
                },
            )
            self.assertEqual(kind, "ok", media)
            stored = self.service.data()["uploadedMedia"]
            self.assertEqual(stored[0]["id"], media["id"])
            self.assertEqual(
                (stored[0]["fileName"], stored[0]["contentType"], stored[0]["sizeBytes"]),
                ("logo.jpg", "image/png", len(PNG)),
            )
            self.assertEqual(
                self.h.call(
                    "mcp_complete",
                    {"requestId": request["requestId"], "result": {"state": "finished", "output": media}},
                ),
                ("ok", None),
            )
        finally:
            agent.join(timeout=30)
        self.assertEqual(len(answers), 1)
        self.assertNotIn("error", answers[0])

    def test_request_that_is_not_active(self):
        path = os.path.join(self.tmp.name, "a.png")
        with open(path, "wb") as f:
            f.write(PNG)
        outcome = self.h.call(
            "mcp_upload_media",
            {
                "requestId": "6f9619ff-8b86-d011-b42d-00c04fc964ff",
                "filePath": path,
                "apiBaseUrl": self.service.https_url("/api/v1"),
                "token": SERVICE_TOKEN,
            },
        )
        self.assertEqual(outcome, ("err", "连接已撤销或登录状态已变化"))
        self.assertEqual(self.service.received("/api/v1/content-media"), [])


if __name__ == "__main__":
    unittest.main()
