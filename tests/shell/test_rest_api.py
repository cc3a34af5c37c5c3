#!/usr/bin/env python3
"""The gateway's REST API through curl, against the gateway the harness starts,
with a scripted front end that answers every queued tool request; and the
export of the API document through the scripted save dialog."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

from linked_agent_gateway import (
    LinkedAgentGatewayTest,
    IDENTITY,
    TOKEN,
    FrontEnd as EchoFrontEnd,
    Harness,
    agent_gateway_port,
    linked_home,
)

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
ID = "6f1c2a5e-93b4-4f0a-8d3e-0c7b9a1e2f34"
DOC_SIZE = 29998


class FrontEnd(EchoFrontEnd):
    """Answers with ANSWERS[search] for "list_accounts" calls that name one,
    otherwise with a finished result echoing the tool and its arguments."""

    ANSWERS = {
        "failed-bare": {"state": "failed"},
        "failed-busy": {"state": "failed", "errorCode": "desktop_busy", "message": "忙"},
        "failed-unavailable": {"state": "failed", "errorCode": "desktop_unavailable", "message": "未登录"},
        "failed-unknown": {"state": "failed", "errorCode": "unknown_result", "message": "未知", "output": [1]},
        "failed-other": {
            "state": "failed",
            "errorCode": "ACCOUNT_NOT_RUNNING",
            "message": "账号未运行",
            "output": {"status": "stopped", "Z": 1},
        },
        "failed-odd-types": {"state": "failed", "errorCode": 5, "message": 7, "output": "x"},
        "finished-bare": {"state": "finished"},
        "finished-sorted": {"state": "finished", "output": {"z": 1, "a": {"y": 2, "b": 3}}},
    }

    def answer(self, request):
        search = request["arguments"].get("search")
        if request["tool"] == "list_accounts" and search in self.ANSWERS:
            return self.ANSWERS[search]
        return super().answer(request)


class Response:
    def __init__(self, raw):
        head, _, self.body = raw.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        self.status = int(lines[0].split()[1])
        self.headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            self.headers.setdefault(name.strip().lower(), value.strip())

    def json(self):
        return json.loads(self.body)


def curl(port, method, target, body=None, headers=None):
    """One request; `headers` replaces the default Host and Authorization
    (a None value leaves that header out)."""
    all_headers = {"Host": "127.0.0.1:%d" % port, "Authorization": "Bearer " + TOKEN}
    all_headers.update(headers or {})
    args = ["curl", "-sS", "-i", "--max-time", "30", "--path-as-is", "-X", method]
    for name, value in all_headers.items():
        args += ["-H", "%s:" % name if value is None else "%s: %s" % (name, value)]
    if body is not None:
        args += ["--data-binary", body]
        if "Content-Type" not in all_headers:
            args += ["-H", "Content-Type:"]  # curl would add a form type
    args.append("http://127.0.0.1:%d%s" % (port, target))
    done = subprocess.run(args, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError("curl failed: %s" % done.stderr.decode(errors="replace"))
    return Response(done.stdout)


JSON = {"Content-Type": "application/json"}
ACCOUNT = "/api/v1/accounts/" + ID
SESSION = "/api/v1/sessions/" + ID


class RestApiTest(LinkedAgentGatewayTest):
    harness_binary = HARNESS
    front_end = FrontEnd

    def request(self, method, target, body=None, headers=None):
        return curl(self.port, method, target, body, headers)

    def test_refusals_before_the_queue(self):
        unknown_caller = "请检查本机连接地址、凭据和桌面登录状态"
        # (method, target, body, headers, status, code, message, allow)
        cases = [
            ("GET", "/api/v1/accounts", None, {"Host": "localhost:%d" % self.port}, 403, "forbidden", unknown_caller),
            ("GET", "/api/v1/docs", None, {"Origin": "http://127.0.0.1"}, 403, "forbidden", unknown_caller),
            (
                "GET",
                "/api/v1/accounts",
                None,
                {"Authorization": "bearer " + TOKEN},
                401,
                "unauthorized",
                unknown_caller,
            ),
            ("GET", "/api/v1/docs", None, {"Authorization": None}, 401, "unauthorized", unknown_caller),
            (
                "GET",
                "/api/v1/accounts",
                None,
                {"Authorization": "Bearer " + "d" * 64},
                401,
                "unauthorized",
                unknown_caller,
            ),
            ("POST", "/api/v1/docs", None, None, 405, "method_not_allowed", "不支持的 HTTP 方法", "GET"),
            ("GET", "/api/v1/docs?x=1", None, None, 400, "invalid_arguments", "Unexpected query parameter"),
            ("GET", "/api/v1/docs", "x", None, 400, "invalid_arguments", "GET parameters must be in the query string"),
            ("GET", "/api/v1/docs/", None, None, 404, "not_found", "Unknown endpoint"),
            ("DELETE", "/api/v1/sessions", None, None, 405, "method_not_allowed", "不支持的 HTTP 方法", "GET, POST"),
            ("POST", "/api/v1/contents/" + ID, None, None, 405, "method_not_allowed", "不支持的 HTTP 方法", "GET, PATCH"),
            (
                "DELETE",
                "/api/v1/automation/scripts/" + ID,
                None,
                None,
                405,
                "method_not_allowed",
                "不支持的 HTTP 方法",
                "GET, PATCH",
            ),
            (
                "GET",
                "/api/v1/automation/scripts/validate",
                None,
                None,
                405,
                "method_not_allowed",
                "不支持的 HTTP 方法",
                "POST",
            ),
            ("GET", ACCOUNT + "/stop", None, None, 405, "method_not_allowed", "不支持的 HTTP 方法", "POST"),
            ("GET", SESSION, None, None, 405, "method_not_allowed", "不支持的 HTTP 方法", "DELETE"),
            ("PUT", "/api/v1/accounts", None, None, 405, "method_not_allowed", "不支持的 HTTP 方法", "GET"),
            ("OPTIONS", "/api/v1/media", None, None, 405, "method_not_allowed", "不支持的 HTTP 方法", "POST"),
            ("GET", "/api/v1/nothing", None, None, 404, "not_found", "Unknown endpoint"),
            ("DELETE", "/api/v1/accounts/", None, None, 404, "not_found", "Unknown endpoint"),
            ("POST", ACCOUNT + "/browser/tabs/-3/close", None, None, 404, "not_found", "Unknown endpoint"),
            ("POST", ACCOUNT + "/browser/tabs/3/open", None, None, 404, "not_found", "Unknown endpoint"),
            (
                "GET",
                ACCOUNT + "/browser/downloads/18446744073709551616",
                None,
                None,
                404,
                "not_found",
                "Unknown endpoint",
            ),
            (
                "GET",
                "/api/v1/accounts?search=a&search=b",
                None,
                None,
                400,
                "invalid_arguments",
                "Duplicate query parameter",
            ),
            ("GET", "/api/v1/accounts?search=%FF", None, None, 400, "invalid_arguments", "Invalid query"),
            (
                "GET",
                "/api/v1/accounts",
                "x",
                None,
                400,
                "invalid_arguments",
                "GET parameters must be in the query string",
            ),
            (
                "POST",
                ACCOUNT + "/start?x=1",
                "{}",
                JSON,
                400,
                "invalid_arguments",
                "Use a JSON body for write parameters",
            ),
            (
                "POST",
                ACCOUNT + "/start",
                "{}",
                {"Content-Type": "text/plain"},
                415,
                "unsupported_media_type",
                "Content-Type must be application/json",
            ),
            (
                "POST",
                ACCOUNT + "/start",
                "{}",
                None,
                415,
                "unsupported_media_type",
                "Content-Type must be application/json",
            ),
            ("POST", ACCOUNT + "/start", "[]", JSON, 400, "invalid_json", "Expected a JSON object"),
            ("POST", ACCOUNT + "/start", "null", JSON, 400, "invalid_json", "Expected a JSON object"),
            ("POST", ACCOUNT + "/start", "{", JSON, 400, "invalid_json", "Expected a JSON object"),
            (
                "GET",
                ACCOUNT + "/browser/tabs?action=list",
                None,
                None,
                400,
                "invalid_arguments",
                "Path parameters must not be repeated in the payload",
            ),
            (
                "POST",
                ACCOUNT + "/start",
                json.dumps({"accountId": ID}),
                JSON,
                400,
                "invalid_arguments",
                "Path parameters must not be repeated in the payload",
            ),
            (
                "GET",
                ACCOUNT + "/browser/snapshot?tabId=abc",
                None,
                None,
                400,
                "invalid_arguments",
                "Invalid browser arguments",
            ),
            (
                "POST",
                "/api/v1/accounts/not-a-uuid/start",
                None,
                None,
                400,
                "invalid_arguments",
                "Invalid tool arguments",
            ),
            (
                "POST",
                SESSION + "/browser/click",
                json.dumps({"snapshotId": "s"}),
                JSON,
                400,
                "invalid_arguments",
                "Invalid action arguments",
            ),
        ]
        for method, target, body, headers, status, code, message, *allow in cases:
            with self.subTest(method=method, target=target, body=body):
                answer = self.request(method, target, body, headers)
                self.assertEqual(answer.status, status, answer.body)
                self.assertEqual(answer.headers.get("content-type"), "application/json")
                self.assertEqual(answer.json(), {"error": {"code": code, "message": message}})
                self.assertEqual(answer.headers.get("allow"), allow[0] if allow else None)
                # A 401 names the scheme of the credentials asked for.
                challenge = "Bearer" if status == 401 else None
                self.assertEqual(answer.headers.get("www-authenticate"), challenge)

    def test_calls_reach_the_front_end_with_typed_arguments(self):
        big = 18446744073709551615
        # (method, target, body, headers, tool, arguments)
        cases = [
            (
                "GET",
                ACCOUNT + "/browser/snapshot?tabId=2",
                None,
                None,
                "browser_snapshot",
                {"accountId": ID, "tabId": 2},
            ),
            (
                "GET",
                "/api/v1/contents?archived=true&search=123",
                None,
                None,
                "search_contents",
                {"archived": True, "search": "123"},
            ),
            ("GET", "/api/v1/accounts?search=%E5%BA%97+1", None, None, "list_accounts", {"search": "店 1"}),
            ("GET", "/api/v1/%61ccounts", None, None, "list_accounts", {}),
            ("GET", "/api/v1/docs%2F..%2Faccounts?", None, None, None, None),
            ("POST", ACCOUNT + "/start", None, None, "start_account", {"accountId": ID}),
            ("POST", ACCOUNT + "/start?", "{}", JSON, "start_account", {"accountId": ID}),
            (
                "POST",
                ACCOUNT + "/start",
                '{"headless":true}',
                {"Content-Type": "Application/JSON; charset=utf-8"},
                "start_account",
                {"accountId": ID, "headless": True},
            ),
            (
                "POST",
                ACCOUNT + "/browser/tabs/3/close",
                None,
                None,
                "browser_tabs",
                {"accountId": ID, "action": "close", "tabId": 3},
            ),
            (
                "POST",
                ACCOUNT + "/browser/tabs/+3/close",
                None,
                None,
                "browser_tabs",
                {"accountId": ID, "action": "close", "tabId": 3},
            ),
            (
                "GET",
                SESSION + "/browser/downloads/%d" % big,
                None,
                None,
                "browser_downloads",
                {"sessionId": ID, "action": "get", "downloadId": big},
            ),
            (
                "POST",
                SESSION + "/browser/double-click",
                '{"snapshotId":"s-1","ref":"e1"}',
                JSON,
                "browser_action",
                {"sessionId": ID, "action": "double_click", "snapshotId": "s-1", "ref": "e1"},
            ),
            ("DELETE", SESSION, None, None, "stop_browser_session", {"sessionId": ID}),
        ]
        for method, target, body, headers, tool, arguments in cases:
            with self.subTest(method=method, target=target):
                answer = self.request(method, target, body, headers)
                if tool is None:  # an escaped "/" is a path separator, after decoding
                    self.assertEqual(answer.status, 404)
                    continue
                self.assertEqual(answer.status, 200, answer.body)
                self.assertEqual(answer.headers.get("content-type"), "application/json")
                self.assertEqual(answer.json(), {"data": {"tool": tool, "arguments": arguments}})

    def test_failed_results_map_to_statuses(self):
        # (search, status, exact body)
        cases = [
            ("failed-bare", 504, '{"error":{"code":"unknown_result","message":"操作失败","observation":null}}'),
            ("failed-busy", 409, '{"error":{"code":"desktop_busy","message":"忙","observation":null}}'),
            ("failed-unavailable", 503, '{"error":{"code":"desktop_unavailable","message":"未登录","observation":null}}'),
            ("failed-unknown", 504, '{"error":{"code":"unknown_result","message":"未知","observation":[1]}}'),
            (
                "failed-other",
                422,
                '{"error":{"code":"ACCOUNT_NOT_RUNNING","message":"账号未运行",'
                '"observation":{"Z":1,"status":"stopped"}}}',
            ),
            ("failed-odd-types", 504, '{"error":{"code":"unknown_result","message":"操作失败","observation":"x"}}'),
            ("finished-bare", 200, '{"data":null}'),
            ("finished-sorted", 200, '{"data":{"a":{"b":3,"y":2},"z":1}}'),
        ]
        for search, status, body in cases:
            with self.subTest(search=search):
                answer = self.request("GET", "/api/v1/accounts?search=" + search)
                self.assertEqual(answer.status, status)
                self.assertEqual(answer.body.decode(), body)

    def test_docs_download(self):
        for target in ["/api/v1/docs", "/api/v1/docs?"]:
            with self.subTest(target=target):
                answer = self.request("GET", target)
                self.assertEqual(answer.status, 200)
                self.assertEqual(answer.headers["content-type"], "text/markdown; charset=utf-8")
                self.assertEqual(answer.headers["content-disposition"], 'attachment; filename="ostrelin-http-api.md"')
                self.assertEqual(answer.headers["cache-control"], "no-store")
                self.assertEqual(len(answer.body), DOC_SIZE)
                self.assertTrue(answer.body.startswith("# Ostrelin 本机操控 API\n".encode()))


class ApiDocumentExportTest(unittest.TestCase):
    """ "mcp_download_http_api_doc" through the scripted save dialog."""

    def test_cancelled_dialog_writes_nothing(self):
        with Harness(HARNESS) as h:
            self.assertEqual(h.call("mcp_download_http_api_doc"), ("ok", None))
            self.assertEqual(
                [e["payload"] for e in h.events if e["event"] == "harness-save-dialog"],
                [
                    {
                        "title": "下载 HTTP API 文档",
                        "proposedName": "ostrelin-http-api.md",
                        "filters": [{"name": "Markdown", "extensions": ["md"]}],
                    }
                ],
            )

    def test_saved_file_is_the_served_document(self):
        home = linked_home()
        self.addCleanup(home.cleanup)
        with tempfile.TemporaryDirectory() as folder, Harness(
            HARNESS, home=home.name, env={"OSTRELIN_HARNESS_SAVE_DIR": folder}
        ) as h:
            target = os.path.join(folder, "ostrelin-http-api.md")
            with open(target, "wb") as old:
                old.write(b"x" * (DOC_SIZE * 2))  # a longer file is truncated
            self.assertEqual(h.call("mcp_download_http_api_doc"), ("ok", "ostrelin-http-api.md"))
            with open(target, "rb") as saved:
                written = saved.read()
            self.assertEqual(h.call("mcp_heartbeat", {"identity": IDENTITY}), ("ok", None))
            served = curl(agent_gateway_port(home.name), "GET", "/api/v1/docs")
            self.assertEqual(served.status, 200)
            self.assertEqual(written, served.body)
            self.assertEqual(len(written), DOC_SIZE)

    def test_unwritable_place_rejects_with_the_system_error(self):
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "ostrelin-http-api.md"))  # a folder where the file would go
            with Harness(HARNESS, env={"OSTRELIN_HARNESS_SAVE_DIR": folder}) as h:
                self.assertEqual(h.call("mcp_download_http_api_doc"), ("err", "无法保存 HTTP API 文档：Is a directory"))
            with Harness(HARNESS, env={"OSTRELIN_HARNESS_SAVE_DIR": os.path.join(folder, "missing")}) as h:
                self.assertEqual(
                    h.call("mcp_download_http_api_doc"), ("err", "无法保存 HTTP API 文档：No such file or directory")
                )


if __name__ == "__main__":
    unittest.main()
