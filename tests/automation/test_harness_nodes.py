#!/usr/bin/env python3
"""The browser node types of the test extension, each run for real through
ostrelin-harness in headless Debian Chromium on one loopback fixture page:
their outputs, their failure codes, and an upload whose file the page reads
back.

Usage: test_harness_nodes.py <ostrelin-harness> <ostrelin-automation-native-host>
"""
import base64
import http.server
import json
import os
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "runtime"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from extension_identity import FOLDER as EXTENSION, extension_origin  # noqa: E402
from runtime_fixtures import CHROMIUM, Harness, account_request  # noqa: E402
from automation_fixtures import UNRENEWED_LEASE, deadline_in, wait_paired  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
NATIVE_HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-automation-native-host"

# The page keeps what its fields saw; "#later" shows itself and "#gone" leaves
# a moment after loading; the file input reads its file back into "#uploaded".
FIXTURE = """<!doctype html><html><head><meta charset="utf-8"><title>Fixture Form</title></head><body>
<input id="name"><input id="photo" type="file"><button id="send" type="button">send</button>
<p id="echo"></p><p id="uploaded"></p><p id="later" hidden>later</p><div id="gone">gone</div>
<span class="dup">first</span><span class="dup">second</span><div id="blank"></div>
<script>
const seen = [];
document.getElementById("name").addEventListener("input", () => seen.push("input"));
document.getElementById("name").addEventListener("change", () => seen.push("change"));
document.getElementById("send").addEventListener("click", () => {
  document.getElementById("echo").textContent = document.getElementById("name").value + "|" + seen.join(",");
});
document.getElementById("photo").addEventListener("change", async (event) => {
  const parts = [];
  for (const file of event.target.files) parts.push(file.name + " " + file.type + " " + await file.text());
  const out = document.getElementById("uploaded");
  out.textContent = parts.join(";");
  out.dataset.done = "1";
});
setTimeout(() => { document.getElementById("later").hidden = false; document.getElementById("gone").remove(); }, 300);
</script></body></html>""".encode()


class FixturePage(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(FIXTURE)))
        self.end_headers()
        self.wfile.write(FIXTURE)

    def log_message(self, *args):
        pass


def data_url(mime, text):
    return f"data:{mime};base64," + base64.b64encode(text.encode()).decode()


ASSETS = json.dumps(
    [
        {"dataUrl": data_url("text/plain", "你好 upload"), "filename": "note.txt"},
        {"dataUrl": data_url("application/json", "[1]"), "filename": "data.json"},
    ]
)
SLOW = {"timeoutMs": 400}


def javascript(code, **config):
    return (
        "browser.javascript",
        dict(config, code=code, runtimeContext={"input": {"a": 2}, "steps": {"n1": {"x": 40}}}),
    )


# (node type, config, expected output (finished) or failure code), run in order on one page.
def node_table(page):
    return [
        ("browser.navigate", {"url": page}, {"url": page, "title": "Fixture Form"}),
        ("browser.navigate", {"url": "file:///etc/passwd"}, "invalid_config"),
        ("browser.wait", {"selector": "#later", "condition": {"type": "visible"}}, {}),
        ("browser.wait", {"selector": "#gone", "condition": "absent"}, {}),
        ("browser.wait", {"selector": "#name"}, {}),
        ("browser.wait", {"selector": "#blank", "condition": "hidden"}, {}),
        ("browser.wait", dict(SLOW, selector="#name", condition="hidden"), "timeout"),
        ("browser.wait", dict(SLOW, selector="#nothing", condition="visible"), "timeout"),
        ("browser.wait", {"selector": "#name", "condition": "focused"}, "unsupported_condition"),
        ("browser.fill", {"selector": "#name", "value": "小明"}, {}),
        ("browser.click", {"target": {"selector": "#send", "path": "body > button"}}, {}),
        ("browser.read", {"selector": "#echo"}, {"text": "小明|input,change"}),
        ("browser.read", {"selector": "#name"}, {"text": "小明"}),
        ("browser.read", {"selector": ".dup"}, {"text": "first"}),
        ("browser.read", {"selector": ".dup", "requireUnique": True}, "element_not_unique"),
        ("browser.read", {"selector": "p[", "requireUnique": True}, "invalid_selector"),
        ("browser.fill", {"selector": "#echo", "value": "x"}, "element_not_fillable"),
        ("browser.click", dict(SLOW, selector="#missing"), "element_not_found"),
        ("browser.click", {}, "invalid_config"),
        ("browser.exists", {"selector": "#name"}, {"exists": True}),
        ("browser.exists", {"selector": "#missing"}, {"exists": False}),
        (
            "browser.upload",
            {"selector": "#photo", "assetsFormat": "json", "assetsJson": ASSETS},
            {"filename": "note.txt, data.json", "filenames": ["note.txt", "data.json"]},
        ),
        ("browser.wait", {"selector": "#uploaded[data-done]"}, {}),
        (
            "browser.read",
            {"selector": "#uploaded"},
            {"text": "note.txt text/plain 你好 upload;data.json application/json [1]"},
        ),
        (
            "browser.upload",
            {"selector": "#name", "assetsFormat": "json", "assetsJson": ASSETS},
            "element_not_file_input",
        ),
        ("browser.upload", {"selector": "#photo", "assetsFormat": "json", "assetsJson": "[]"}, "invalid_assets"),
        javascript("return {sum: $input.a + $steps.n1.x, title: document.title};")
        + ({"value": {"sum": 42, "title": "Fixture Form"}},),
        javascript("await new Promise((r) => setTimeout(r, 50)); return [1, 'два'];") + ({"value": [1, "два"]},),
        javascript("document.title;") + ({"value": None},),
        javascript("throw Object.assign(new Error('x'), {code: 'collection_wrong_page'});")
        + ("collection_wrong_page",),
        javascript("throw new Error('broken');") + ("javascript_error",),
        javascript("return (;") + ("javascript_error",),
        javascript("return () => 1;") + ("javascript_result_not_serializable",),
        javascript("const o = {}; o.o = o; return o;") + ("javascript_result_not_serializable",),
        javascript("await new Promise(() => {});", timeoutMs=300) + ("javascript_timeout",),
    ]


class HarnessNodesTest(unittest.TestCase):
    def test_node_types_on_a_fixture_page(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FixturePage)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        page = f"http://127.0.0.1:{server.server_address[1]}/form"

        with tempfile.TemporaryDirectory(prefix="ostrelin-nodes-") as base:
            temp = os.path.join(base, "tmp")
            os.mkdir(temp)
            env = {
                "OSTRELIN_BROWSER_PATH": CHROMIUM,
                "OSTRELIN_AUTOMATION_EXTENSION_PATH": EXTENSION,
                "OSTRELIN_AUTOMATION_NATIVE_HOST_PATH": NATIVE_HOST,
                "TMPDIR": temp,
                **UNRENEWED_LEASE,
            }
            with Harness(HARNESS, env=env) as h:
                status, nonce = h.call("prepare_automation_session", {"sessionId": "s1"})
                self.assertEqual(status, "ok", nonce)
                request = account_request(base)
                request["automationBootstrapUrl"] = f"{extension_origin()}/bootstrap.html#{nonce}"
                status, snapshot = h.call("start_account", {"request": request})
                self.assertEqual(status, "ok", snapshot)
                try:
                    self.run_nodes(h, page)
                finally:
                    h.call("stop_account", {"accountId": request["accountId"], "lease": request["lease"]})

    def run_nodes(self, h, page):
        self.assertEqual(wait_paired(h, "s1"), ("ok", None))

        def run(number, node_type, config, deadline=30):
            node = {
                "id": f"n{number}",
                "type": node_type,
                "version": 1,
                "config": config,
                "next": {},
                "automation": True,
            }
            status, result = h.call(
                "execute_automation_node",
                {"sessionId": "s1", "commandId": f"c{number}", "node": node, "deadlineAt": deadline_in(deadline)},
                timeout=60,
            )
            self.assertEqual(status, "ok", result)
            return result

        for number, (node_type, config, expected) in enumerate(node_table(page)):
            with self.subTest(number=number, type=node_type, config=config):
                result = run(number, node_type, config)
                if isinstance(expected, str):
                    self.assertEqual((result["state"], result["errorCode"]), ("failed", expected), result)
                else:
                    self.assertEqual((result["state"], result["output"]), ("finished", expected), result)

        # The command's own deadline ends a wait that the node leaves open; a
        # command already past its deadline leaves the page alone.
        result = run("late", "browser.click", {"selector": "#missing"}, deadline=1)
        self.assertEqual((result["state"], result["errorCode"]), ("failed", "element_not_found"), result)
        result = run("past", "browser.fill", {"selector": "#name", "value": "late"}, deadline=-1)
        self.assertEqual((result["state"], result["errorCode"]), ("failed", "timeout"), result)
        self.assertEqual(run("still", "browser.read", {"selector": "#name"})["output"], {"text": "小明"})

        result = run("shot", "browser.screenshot", {})
        self.assertEqual(result["state"], "finished", result)
        prefix = "data:image/png;base64,"
        self.assertTrue(result["output"]["dataUrl"].startswith(prefix), result["output"]["dataUrl"][:40])
        png = base64.b64decode(result["output"]["dataUrl"][len(prefix) :])
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()
