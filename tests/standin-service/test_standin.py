"""The stand-in's control API through the Python helper other suites use."""

import json
import os
import ssl
import sys
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import Standin  # noqa: E402


class StandinTest(unittest.TestCase):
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

            service.set_data({"accounts": {}})
            service.reset()
            self.assertEqual(service.received(), [])
            with urllib.request.urlopen(service.http_url("/__standin/data"), timeout=10) as answer:
                self.assertEqual(json.loads(answer.read()), {})


if __name__ == "__main__":
    unittest.main()
