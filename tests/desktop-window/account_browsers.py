"""What window tests that run real account browsers share: Debian's Chromium
through the test wrapper with the project's automation extension and the
built native host, a loopback page for the browser to open, and the service's
API called with a seeded token."""
import json
import os
import secrets
import shutil
import sys
import tempfile
import urllib.request

from demo_service import seed_member

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import loopback_page  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def serve_page(test_class, html):
    """Serves `html` on a free loopback port until the class ends; returns the port."""
    return loopback_page.serve_page(test_class.addClassCleanup, html)


def use_account_browsers(test_class, desktop, service):
    """Points the program at the test browser, extension and native host, and at the stand-in."""
    # A short temporary folder of the program's own: Chromium's single-instance socket lives under it.
    temporary = tempfile.mkdtemp(prefix="ostrelin-win-", dir="/tmp")
    test_class.addClassCleanup(shutil.rmtree, temporary, ignore_errors=True)
    test_class.env.update(
        OSTRELIN_API_CA_FILE=service.ca_file,
        OSTRELIN_BROWSER_PATH=os.path.join(REPO, "tests", "browser-wrapper", "chromium"),
        OSTRELIN_AUTOMATION_EXTENSION_PATH=os.path.join(REPO, "automation-extension"),
        OSTRELIN_AUTOMATION_NATIVE_HOST_PATH=os.path.join(
            os.path.dirname(os.path.abspath(desktop)), "ostrelin-automation-native-host"
        ),
        TMPDIR=temporary,
    )


def service_api(service, token, method, path, body=None):
    """One call of the service's API as the holder of `token`; returns the answer's JSON."""
    request = urllib.request.Request(
        service.http_url("/api/v1" + path),
        method=method,
        data=None if body is None else json.dumps(body).encode(),
        headers={"content-type": "application/json", "authorization": f"Bearer {token}"},
    )
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.load(answer)


def seed_owner_with_account(test_class, email, team, account_name):
    """An organisation `team` whose owner `email` holds an API token and one
    account; sets the class's password and token and returns the account id."""
    organization, user, [account] = seed_member(test_class, email, team, accounts=[{"displayName": account_name}])
    test_class.token = secrets.token_hex(24)
    test_class.service.seed({"tokens": [{"token": test_class.token, "userId": user, "organizationId": organization}]})
    return account


def heading_graph(port):
    """A graph that opens the loopback page on `port` and reads its heading."""
    return {
        "schemaVersion": 1,
        "entry": "open",
        "nodes": [
            {
                "id": "open",
                "type": "browser.navigate",
                "version": 1,
                "config": {"url": f"http://127.0.0.1:{port}/"},
                "next": {"success": "heading"},
            },
            {
                "id": "heading",
                "type": "browser.read",
                "version": 1,
                "config": {"selector": "h1"},
                "next": {"success": "end"},
            },
            {"id": "end", "type": "flow.end", "version": 1, "config": {}, "next": {}},
        ],
    }
