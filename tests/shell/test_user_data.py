"""Profile-data commit and restore through ostrelin-harness against the
service stand-in: a real Chromium profile goes up as the next revision with
the exact request bodies, comes back on a fresh data folder beside local-only
data, and every failure a scripted answer can cause reaches the front end
with its message."""
import base64
import hashlib
import io
import json
import os
import stat
import subprocess
import sys
import tarfile
import tempfile
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "processes"))
from harness_client import Harness  # noqa: E402
from waiting import wait_until  # noqa: E402
from profile_sync import LEASE, LoopbackSite, SyncService  # noqa: E402

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
FAILED = "USER_DATA_SYNC_FAILED"


def compact(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def archive_names(data):
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as archive:
        return [(member.name, member.isfile()) for member in archive.getmembers()]


# A loopback page that sets a cookie and a Local Storage item.
PAGE = (
    "<html><body><script>localStorage.setItem('saved', 'x'.repeat(200));"
    "document.cookie = 'script=1; Max-Age=86400';</script>ok</body></html>"
)


def write_chromium_profile(profile):
    with LoopbackSite(lambda path, query: (PAGE, {"set-cookie": "server=1; Max-Age=86400"})) as site:
        subprocess.run(
            [
                "/usr/bin/chromium",
                "--headless",
                "--no-sandbox",
                "--disable-background-networking",
                "--no-first-run",
                "--disable-gpu",
                f"--user-data-dir={profile}",
                "--dump-dom",
                site.url(),
            ],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=90,
            check=True,
        )


class UserDataSyncTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = SyncService()
        cls.env = cls.service.env
        cls.api = cls.service.api

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def account_path(self, harness, account):
        return os.path.join(harness.data_dir, "accounts", account, "user-data")

    def commit(self, harness, account, profile, **options):
        return self.service.commit(harness, account, profile, browser_version="system-adapter", **options)

    def base(self, account):
        return f"/api/v1/accounts/{account}/user-data"

    def failing_case(self, harness, answers, storage, cookies):
        """A fresh account whose profile holds a cookie file, with the service's
        answers queued (`storage` names the storage step among them); gives the
        account and its profile."""
        account = str(uuid.uuid4())
        profile = self.account_path(harness, account)
        os.makedirs(os.path.join(profile, "Default"))
        with open(os.path.join(profile, "Default", "Cookies"), "w") as f:
            f.write(cookies)
        for suffix, queued in answers.items():
            path = f"/storage/{storage}" if suffix == storage else f"{self.base(account)}/{suffix}"
            self.service.queue("*", path, queued)
        return account, profile

    def test_a_cookie_store_that_cannot_be_marked_is_reported(self):
        account = str(uuid.uuid4())
        with Harness(BINARY, env=self.env) as harness:
            profile = self.account_path(harness, account)
            os.makedirs(os.path.join(profile, "Default"))
            with open(os.path.join(profile, "Default", "Cookies"), "w") as f:
                f.write("cookies")
            # The cookie state file's place is taken by a folder that is not empty.
            os.makedirs(os.path.join(os.path.dirname(profile), ".user-data-cookie-state", "taken"))
            # The service refuses the upload: only the lines on standard error count here.
            self.service.queue("*", f"{self.base(account)}/uploads", {"status": 500})
            self.commit(harness, account, profile)
            # Standard error has its own reader: wait for the export's line,
            # which comes after the mark's.
            wait_until(lambda: "cookie export failed" in "\n".join(harness.stderr_lines), 10)
            stderr = "\n".join(harness.stderr_lines)
        self.assertIn(f"cookie store mark failed for {account}: ", stderr)
        self.assertIn(f"cookie export failed for {account}: account is not running locally", stderr)

    def test_everything_under_the_data_folder_stays_private(self):
        # What the program creates in its data folder after an account's start,
        # a commit and a restore: folders 0700, files 0600.
        def loose(folder):
            found = []
            for root, folders, files in os.walk(folder):
                for path in [root] + [os.path.join(root, name) for name in files]:
                    mode = os.lstat(path).st_mode
                    expected = 0o700 if stat.S_ISDIR(mode) else 0o600
                    if not stat.S_ISLNK(mode) and stat.S_IMODE(mode) != expected:
                        found.append((os.path.relpath(path, folder), oct(stat.S_IMODE(mode))))
            return found

        account = str(uuid.uuid4())
        with tempfile.TemporaryDirectory(prefix="ostrelin-modes-") as outside:
            browser = os.path.join(outside, "browser")
            with open(browser, "w") as f:
                # The account's browser runs until stopped; the commit's cookie
                # session ends at once (its export is only logged).
                f.write('#!/bin/sh\ncase " $* " in *" --remote-debugging-pipe "*) exit 0 ;; esac\nexec sleep 600\n')
            os.chmod(browser, 0o700)
            with Harness(BINARY, env=dict(self.env, OSTRELIN_BROWSER_PATH=browser)) as harness:
                folder = os.path.join(harness.data_dir, "accounts", account)
                profile = os.path.join(folder, "user-data")
                request = {
                    "accountId": account,
                    "platform": "instagram",
                    "environmentOs": "macos",
                    "fingerprintConfig": {},
                    "fingerprintDigest": "sha256:digest",
                    "userDataPath": profile,
                    "cachePath": os.path.join(folder, "cache"),
                    "downloadPath": os.path.join(folder, "downloads"),
                    "connection": {"mode": "direct"},
                    "lease": LEASE,
                    "headless": True,
                }
                self.assertEqual(harness.call("start_account", {"request": request})[0], "ok")
                self.assertTrue(os.path.exists(os.path.join(profile, "ostrelin-fingerprint.json")))
                self.assertEqual(loose(harness.data_dir), [], "after a start")
                self.assertEqual(harness.call("stop_account", {"accountId": account})[0], "ok")
                self.assertEqual(self.commit(harness, account, profile), ("ok", 1))
                self.assertEqual(loose(harness.data_dir), [], "after a commit")
                self.assertEqual(self.service.restore(harness, account, profile, 1), ("ok", None))
                self.assertTrue(os.path.exists(os.path.join(profile, "Default", "Preferences")))
                self.assertEqual(loose(harness.data_dir), [], "after a restore")

    def test_chromium_profile_commits_and_restores_on_a_fresh_data_folder(self):
        account = str(uuid.uuid4())
        with Harness(BINARY, env=self.env) as first:
            profile = self.account_path(first, account)
            write_chromium_profile(profile)
            self.assertEqual(self.commit(first, account, profile), ("ok", 1))
            # Standard error has its own reader, which may come after the answer's.
            told = f"cookie export failed for {account}: account is not running locally"
            wait_until(lambda: told in "\n".join(first.stderr_lines), 30, "the export's failure on standard error")
            with open(os.path.join(os.path.dirname(profile), ".user-data-sync-state")) as state:
                self.assertEqual(state.read(), "1")
            local = {}
            for name in ("Default/Cookies", "Default/Local Storage/leveldb/CURRENT"):
                with open(os.path.join(profile, name), "rb") as f:
                    local[name] = f.read()

        (uploads,) = self.service.received(self.base(account) + "/uploads")
        (put,) = [r for r in self.service.received() if r["path"].startswith("/storage/uploads/")]
        (commit,) = self.service.received(self.base(account) + "/commit")
        archive = base64.b64decode(put["bodyBase64"])
        credentials = {
            "accountId": account,
            "deviceId": "device-1",
            "fencingToken": 7,
            "leaseId": "lease-1",
            "sessionId": "session-1",
        }
        self.assertEqual(
            uploads["body"],
            compact(
                {
                    "baseRevision": 0,
                    "browserVersion": "system-adapter",
                    "contentMd5": base64.b64encode(hashlib.md5(archive).digest()).decode(),
                    "credentials": credentials,
                    "digest": "sha256:" + hashlib.sha256(archive).hexdigest(),
                    "size": len(archive),
                }
            ),
        )
        upload_id = json.loads(uploads["body"]) and put["path"].rsplit("/", 1)[1]
        self.assertEqual(commit["body"], compact({"credentials": credentials, "uploadId": upload_id}))
        for request in (uploads, commit):
            self.assertEqual(request["headers"]["authorization"], "Bearer token-1")
            self.assertEqual(request["headers"]["content-type"], "application/json")
        self.assertNotIn("authorization", put["headers"])
        names = [name for name, _ in archive_names(archive)]
        self.assertEqual(names, sorted(names, key=lambda n: n.encode()))
        self.assertIn("Default/Cookies", names)
        self.assertIn("Default/Local Storage/leveldb/CURRENT", names)
        self.assertFalse([n for n in names if not (n.startswith("Default/") or n == "ostrelin-cookies.json")])

        with Harness(BINARY, env=self.env) as second:
            profile = self.account_path(second, account)
            os.makedirs(os.path.join(profile, "Default"))
            with open(os.path.join(profile, "Default", "Preferences"), "w") as f:
                f.write("local preferences")
            self.assertEqual(self.service.restore(second, account, profile, 1), ("ok", None))
            for name, content in local.items():
                with open(os.path.join(profile, name), "rb") as f:
                    self.assertEqual(f.read(), content, name)
            with open(os.path.join(profile, "Default", "Preferences")) as f:
                self.assertEqual(f.read(), "local preferences")
            with open(os.path.join(os.path.dirname(profile), ".user-data-sync-state")) as state:
                self.assertEqual(state.read(), "1")

    def test_commit_messages(self):
        grant = {
            "uploadId": "u-1",
            "transfer": {"url": self.service.http_url("/storage/put"), "method": "PUT", "headers": {}},
        }

        def answer(json_value=None, **kw):
            return dict(kw, json=json_value) if json_value is not None else kw

        max_u64 = 2**64 - 1
        cases = [
            ("empty token", {"token": ""}, {}, "请先登录，再同步浏览器数据"),
            ("ftp address", {"api": "ftp://127.0.0.1/api/v1"}, {}, "浏览器数据服务地址无效"),
            ("not an address", {"api": "service"}, {}, "浏览器数据服务地址无效"),
            ("last revision", {"base": max_u64}, {}, "浏览器数据版本已达上限"),
            ("refused with message", {}, {"uploads": answer({"message": "租约已失效"}, status=409)}, "租约已失效（409 Conflict）"),
            ("refused with empty message", {}, {"uploads": answer({"message": ""}, status=403)}, "（403 Forbidden）"),
            (
                "refused without JSON",
                {},
                {"uploads": answer(status=500, body="oops")},
                "浏览器数据服务拒绝请求（500 Internal Server Error）",
            ),
            (
                "refused with a number",
                {},
                {"uploads": answer({"message": 5}, status=400)},
                "浏览器数据服务拒绝请求（400 Bad Request）",
            ),
            ("redirect", {}, {"uploads": answer(status=302, headers={"location": "/x"})}, "浏览器数据服务拒绝请求（302 Found）"),
            ("no answer", {}, {"uploads": answer(drop=True)}, "浏览器数据网络请求失败："),
            ("not a grant", {}, {"uploads": answer({"transfer": None})}, "error decoding response body"),
            (
                "duplicate member",
                {},
                {"uploads": answer(body='{"uploadId":"a","uploadId":"b"}')},
                "error decoding response body",
            ),
            ("grant without transfer", {}, {"uploads": answer({"uploadId": "u"})}, "上传凭证缺失"),
            (
                "grant with other revision",
                {},
                {"uploads": answer({"uploadId": "u", "revision": 2})},
                "服务端提交了意外的浏览器数据版本",
            ),
            (
                "transfer method",
                {},
                {"uploads": answer(dict(grant, transfer=dict(grant["transfer"], method="POST")))},
                "存储传输地址无效",
            ),
            (
                "transfer lower-case method",
                {},
                {"uploads": answer(dict(grant, transfer=dict(grant["transfer"], method="put")))},
                "存储传输地址无效",
            ),
            (
                "transfer with password",
                {},
                {
                    "uploads": answer(
                        dict(
                            grant,
                            transfer=dict(
                                grant["transfer"],
                                url=self.service.http_url("/storage/put").replace("http://", "http://u:p@"),
                            ),
                        )
                    )
                },
                "存储传输地址无效",
            ),
            (
                "transfer cookie header",
                {},
                {"uploads": answer(dict(grant, transfer=dict(grant["transfer"], headers={"Cookie": "a=b"})))},
                "存储传输头无效",
            ),
            (
                "transfer authorization header",
                {},
                {"uploads": answer(dict(grant, transfer=dict(grant["transfer"], headers={"AUTHORIZATION": "x"})))},
                "存储传输头无效",
            ),
            (
                "storage redirect",
                {},
                {"uploads": answer(grant), "put": answer(status=307, headers={"location": "/"})},
                "存储直传失败（307 Temporary Redirect），请重试同步",
            ),
            (
                "storage refused",
                {},
                {"uploads": answer(grant), "put": answer(status=403)},
                "存储直传失败（403 Forbidden），请重试同步",
            ),
            ("storage no answer", {}, {"uploads": answer(grant), "put": answer(drop=True)}, "存储直传请求失败："),
            (
                "commit other revision",
                {},
                {"uploads": answer(grant), "put": answer(status=200), "commit": answer({"revision": 3})},
                "服务端提交了意外的浏览器数据版本",
            ),
            (
                "commit negative revision",
                {},
                {"uploads": answer(grant), "put": answer(status=200), "commit": answer({"revision": -1})},
                "error decoding response body",
            ),
            (
                "commit refused",
                {},
                {
                    "uploads": answer(grant),
                    "put": answer(status=200),
                    "commit": answer({"message": "上传已过期"}, status=410),
                },
                "上传已过期（410 Gone）",
            ),
        ]
        with Harness(BINARY, env=self.env) as harness:
            for name, options, answers, message in cases:
                with self.subTest(name):
                    account, profile = self.failing_case(harness, answers, "put", "cookies")
                    outcome = self.commit(harness, account, profile, **options)
                    self.assertEqual(outcome[0], "err", outcome)
                    self.assertEqual(outcome[1]["code"], FAILED)
                    self.assertNotIn("127.0.0.1", outcome[1]["message"])
                    if message.endswith("："):
                        self.assertTrue(outcome[1]["message"].startswith(message), outcome)
                    else:
                        self.assertEqual(outcome[1]["message"], message)
                    self.assertFalse(os.path.exists(os.path.join(os.path.dirname(profile), ".user-data-sync-state")))
                    self.service.reset()
                    self.service.set_data({"storageBase": self.service.http_url()})

            # A grant that already carries the next revision ends the commit at once.
            account = str(uuid.uuid4())
            profile = self.account_path(harness, account)
            os.makedirs(profile)
            self.service.queue(
                "*",
                f"{self.base(account)}/uploads",
                {"json": {"uploadId": "u", "revision": 6, "transfer": grant["transfer"]}},
            )
            self.assertEqual(self.commit(harness, account, profile, base=5), ("ok", 6))
            self.assertEqual([r["path"] for r in self.service.received()], [f"{self.base(account)}/uploads"])
            # An account id that is not hexadecimal is refused after packing, before any request.
            self.assertEqual(self.commit(harness, "../x", profile)[1]["message"], "账号 ID 无效")

    def test_restore_messages(self):
        digest = "sha256:" + hashlib.sha256(b"abc").hexdigest()
        archive = {"format": "tar.gz", "digest": digest, "size": 3}
        where = {"url": self.service.http_url("/storage/get"), "method": "GET", "headers": {}}
        cases = [
            ("empty token", {"token": ""}, {}, "请先登录，再同步浏览器数据"),
            ("other revision", {}, {"current": {"json": {"revision": 2, "archive": archive}}}, "浏览器数据版本已变化，请重新获取租约"),
            (
                "archive at revision 0",
                {"granted": 0},
                {"current": {"json": {"revision": 0, "archive": archive}}},
                "浏览器数据版本不一致",
            ),
            ("no archive", {}, {"current": {"json": {"revision": 1, "archive": None}}}, "浏览器数据压缩包缺失"),
            (
                "format",
                {},
                {"current": {"json": {"revision": 1, "archive": dict(archive, format="TAR.GZ")}}},
                "浏览器数据压缩包信息无效",
            ),
            (
                "upper-case digest",
                {},
                {
                    "current": {
                        "json": {
                            "revision": 1,
                            "archive": dict(archive, digest=digest.upper().replace("SHA256", "sha256")),
                        }
                    }
                },
                "浏览器数据压缩包信息无效",
            ),
            ("size 0", {}, {"current": {"json": {"revision": 1, "archive": dict(archive, size=0)}}}, "浏览器数据压缩包信息无效"),
            (
                "size above the limit",
                {},
                {"current": {"json": {"revision": 1, "archive": dict(archive, size=67108865)}}},
                "浏览器数据压缩包信息无效",
            ),
            # Answers nested at the one nesting limit are read, one level more or
            # more than a mebibyte is refused before anything is built of it.
            (
                "nested at the limit",
                {},
                {"current": {"body": '{"revision":1,"archive":null,"x":%s%s}' % ("[" * 4095, "]" * 4095)}},
                "浏览器数据压缩包缺失",
            ),
            (
                "nested past the limit",
                {},
                {"current": {"body": '{"revision":1,"archive":null,"x":%s%s}' % ("[" * 4096, "]" * 4096)}},
                "error decoding response body",
            ),
            (
                "answer above a mebibyte",
                {},
                {"current": {"body": '{"revision":1,"archive":null,"x":"%s"}' % ("a" * (1 << 20))}},
                "error decoding response body",
            ),
            ("current refused", {}, {"current": {"status": 404, "json": {"message": "账号不存在"}}}, "账号不存在（404 Not Found）"),
            (
                "download address refused",
                {},
                {
                    "current": {"json": {"revision": 1, "archive": archive}},
                    "download-url": {"status": 503, "body": "busy"},
                },
                "浏览器数据服务拒绝请求（503 Service Unavailable）",
            ),
            (
                "download method",
                {},
                {
                    "current": {"json": {"revision": 1, "archive": archive}},
                    "download-url": {"json": dict(where, method="PUT")},
                },
                "存储传输地址无效",
            ),
            (
                "download redirect",
                {},
                {
                    "current": {"json": {"revision": 1, "archive": archive}},
                    "download-url": {"json": where},
                    "get": {"status": 302, "headers": {"location": "/"}},
                },
                "存储直传失败（302 Found），请重试同步",
            ),
            (
                "one byte more",
                {},
                {
                    "current": {"json": {"revision": 1, "archive": archive}},
                    "download-url": {"json": where},
                    "get": {"body": "abcd"},
                },
                "浏览器数据压缩包大小不一致",
            ),
            (
                "one byte less",
                {},
                {
                    "current": {"json": {"revision": 1, "archive": archive}},
                    "download-url": {"json": where},
                    "get": {"body": "ab"},
                },
                "浏览器数据压缩包校验失败",
            ),
            (
                "other content",
                {},
                {
                    "current": {"json": {"revision": 1, "archive": archive}},
                    "download-url": {"json": where},
                    "get": {"body": "abd"},
                },
                "浏览器数据压缩包校验失败",
            ),
            (
                "not an archive",
                {},
                {
                    "current": {"json": {"revision": 1, "archive": archive}},
                    "download-url": {"json": where},
                    "get": {"body": "abc"},
                },
                None,
            ),
            (
                "storage body broken off",
                {},
                {
                    "current": {"json": {"revision": 1, "archive": archive}},
                    "download-url": {"json": where},
                    "get": {"body": "abc", "dropAfterBytes": 1},
                },
                None,
            ),
        ]
        with Harness(BINARY, env=self.env) as harness:
            for name, options, answers, message in cases:
                with self.subTest(name):
                    account, profile = self.failing_case(harness, answers, "get", "local")
                    outcome = self.service.restore(
                        harness, account, profile, options.get("granted", 1), token=options.get("token", "token-1")
                    )
                    self.assertEqual(outcome[0], "err", outcome)
                    self.assertEqual(outcome[1]["code"], FAILED)
                    if message is not None:
                        self.assertEqual(outcome[1]["message"], message)
                    self.assertNotIn("127.0.0.1", outcome[1]["message"])  # storage addresses stay out
                    with open(os.path.join(profile, "Default", "Cookies")) as f:
                        self.assertEqual(f.read(), "local")
                    self.assertEqual(sorted(os.listdir(os.path.dirname(profile))), ["user-data"])
                    self.service.reset()

            # Revision 0 without an archive: nothing is fetched and nothing changes.
            account = str(uuid.uuid4())
            profile = self.account_path(harness, account)
            os.makedirs(profile)
            self.assertEqual(self.service.restore(harness, account, profile, 0), ("ok", None))
            self.assertEqual([r["path"] for r in self.service.received()], [f"{self.base(account)}/current"])
            self.assertEqual(os.listdir(os.path.dirname(profile)), ["user-data"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
