"""What the profile-data suites share: the service stand-in set up to store
profile archives, the commit and restore commands through a harness, and a
loopback web site for a browser to store data on."""
import http.server
import os
import socketserver
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "standin-service"))
from standin import Standin  # noqa: E402

LEASE = {"leaseId": "lease-1", "sessionId": "session-1", "deviceId": "device-1", "fencingToken": 7}
TOKEN = "token-1"


class SyncService(Standin):
    """The stand-in with its storage on its own plain-http side. `env` makes a
    harness trust the stand-in's certificate; `api` is the service address the
    commands take."""

    def __init__(self):
        super().__init__()
        self.set_data({"storageBase": self.http_url()})
        self.env = {"OSTRELIN_API_CA_FILE": self.ca_file}
        self.api = self.https_url("/api/v1")

    def commit_arguments(self, account, profile, base=0, token=TOKEN, api=None, lease=LEASE, browser_version="test"):
        return {
            "accountId": account,
            "userDataPath": profile,
            "browserVersion": browser_version,
            "baseRevision": base,
            "lease": lease,
            "apiBaseUrl": api or self.api,
            "authToken": token,
        }

    def restore_arguments(self, account, profile, granted, token=TOKEN):
        return {
            "accountId": account,
            "userDataPath": profile,
            "grantedRevision": granted,
            "apiBaseUrl": self.api,
            "authToken": token,
        }

    def commit(self, harness, account, profile, **options):
        return harness.call("commit_account_user_data", self.commit_arguments(account, profile, **options))

    def restore(self, harness, account, profile, granted, token=TOKEN):
        return harness.call("restore_account_user_data", self.restore_arguments(account, profile, granted, token))


class LoopbackSite:
    """A web site on a free loopback port while the `with` lasts. `respond(path,
    query)` gives a GET's HTML body and its extra headers (a dict; `query` maps
    each name to its first value); `url(path)` addresses the site."""

    def __init__(self, respond):
        self.respond = respond

    def __enter__(self):
        respond = self.respond

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path, _, query = self.path.partition("?")
                fields = {k: v[0] if v else "" for k, v in urllib.parse.parse_qs(query, keep_blank_values=True).items()}
                body, headers = respond(path, fields)
                body = body.encode()
                self.send_response(200)
                self.send_header("content-type", "text/html")
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("content-length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = socketserver.TCPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def url(self, path="/"):
        return f"http://127.0.0.1:{self.server.server_address[1]}{path}"

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
