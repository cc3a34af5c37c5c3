#!/usr/bin/env python3
"""Self-update through the harness against the service stand-in: the program
information, the manifest check, the signed download with progress events, the
installation's refusals, and an installation that swaps a program folder and
restarts into the new version. Key pairs are made here with minisign."""
import base64
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "standin-service"))
from harness_client import Harness  # noqa: E402
from standin import Standin  # noqa: E402

HARNESS = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness")
# The same harness reporting a later version, built beside it.
HARNESS_NEXT = os.path.join(os.path.dirname(HARNESS), "ostrelin-harness-next")
# The version the build gives the harness (CTest passes it on).
VERSION = os.environ["OSTRELIN_APP_VERSION"]
RESTART = 2147483647
RELEASE = "3f2b8c1e-5a4d-4e6f-9b7a-0c1d2e3f4a5b"
OTHER_RELEASE = "9e8d7c6b-5a49-4837-a625-14f3e2d1c0b9"
MARKER = ".ostrelin-program-folder"
LIMIT = 30

NO_KEY = "此安装包未配置自动更新，请手动下载安装"
NOT_OFFERED = "该更新已撤回、暂停或当前版本已改变，请重新检查"


def os_version_id():
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            if line.startswith("VERSION_ID="):
                return line.split("=", 1)[1].strip().strip('"')
    return ""


def run(*args):
    subprocess.run(args, check=True, timeout=LIMIT, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def make_keys(folder):
    public, secret = os.path.join(folder, "key.pub"), os.path.join(folder, "key.sec")
    run("minisign", "-G", "-W", "-p", public, "-s", secret)
    with open(public, "rb") as f:
        return base64.b64encode(f.read()).decode(), secret


def sign(secret, path, legacy=False):
    """Base64 of the minisig document of `path`."""
    run(
        "minisign",
        "-S",
        "-s",
        secret,
        "-m",
        path,
        "-x",
        path + ".minisig",
        "-t",
        "test release",
        *(["-l"] if legacy else []),
    )
    with open(path + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


def program_folder(root, harness):
    """A program folder holding a stripped copy of `harness` at bin/ostrelin-harness."""
    os.makedirs(os.path.join(root, "bin"))
    run("strip", "-o", os.path.join(root, "bin", "ostrelin-harness"), harness)
    open(os.path.join(root, MARKER), "w").close()
    return os.path.join(root, "bin", "ostrelin-harness")


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class DesktopInfoTest(unittest.TestCase):
    def test_keys_and_runtime_description(self):
        cases = [
            ('{"id": "chromium-132.0.6834"}', "chromium-132.0.6834"),
            ('{"id": 153}', ""),
            ("not json", ""),
            (None, ""),
        ]
        for description, expected in cases:
            with self.subTest(description), tempfile.TemporaryDirectory() as resources:
                if description is not None:
                    os.makedirs(os.path.join(resources, "browser-runtime"))
                    with open(os.path.join(resources, "browser-runtime", "ostrelin-runtime.json"), "w") as f:
                        f.write(description)
                with Harness(HARNESS, cwd=resources) as h:
                    status, info = h.call("desktop_update_info")
                self.assertEqual(status, "ok")
                self.assertEqual(
                    list(info), ["version", "platform", "osVersion", "browserRuntimeVersion", "autoUpdateSupported"]
                )
                self.assertEqual(info["version"], VERSION)
                self.assertEqual(info["platform"], "linux-x64")
                self.assertEqual(info["osVersion"], os_version_id())
                self.assertEqual(info["browserRuntimeVersion"], expected)
                self.assertIs(info["autoUpdateSupported"], False)

    def test_update_support_follows_the_key(self):
        for key, supported in [("", False), (" \t\n", False), ("a2V5", True)]:
            with self.subTest(key=key), Harness(HARNESS, env={"OSTRELIN_HARNESS_UPDATE_PUBKEY": key}) as h:
                self.assertIs(h.call("desktop_update_info")[1]["autoUpdateSupported"], supported)


class UpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="ostrelin-update-test-")
        cls.service = Standin()
        cls.key, cls.secret = make_keys(cls.folder)
        other = os.path.join(cls.folder, "other")
        os.makedirs(other)
        cls.other_key, cls.other_secret = make_keys(other)
        # The package: the program folder with the next version's program.
        staged = os.path.join(cls.folder, "staged")
        program_folder(staged, HARNESS_NEXT)
        cls.package = os.path.join(cls.folder, "package.tar.gz")
        run("tar", "-czf", cls.package, "-C", staged, ".")
        cls.signature = sign(cls.secret, cls.package)
        cls.legacy_signature = sign(cls.secret, cls.package, legacy=True)
        cls.foreign_signature = sign(cls.other_secret, cls.package)
        decoy = os.path.join(cls.folder, "decoy.bin")
        with open(decoy, "wb") as f:
            f.write(b"not the package")
        cls.decoy_signature = sign(cls.secret, decoy)
        document = base64.b64decode(cls.signature).decode().split("\n")
        document[2] = "trusted comment: another release"
        cls.altered_comment_signature = base64.b64encode("\n".join(document).encode()).decode()
        cls.size = os.path.getsize(cls.package)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.service.reset()
        self.serve_package("pkg", chunked=False)

    def harness(self, binary=HARNESS, key=None, **kwargs):
        env = {
            "OSTRELIN_HARNESS_SERVICE_URL": self.service.https_url("/api/v1"),
            "OSTRELIN_API_CA_FILE": self.service.ca_file,
            "OSTRELIN_HARNESS_UPDATE_PUBKEY": self.key if key is None else key,
        }
        return Harness(binary, env=env, **kwargs)

    def serve_package(self, name, chunked=False, delay=0):
        self.service.set_data(
            {"desktopUpdatePackages": {name: {"file": self.package, "chunked": chunked, "chunkDelayMs": delay}}}
        )

    def offer(self, version="1.0.0", package="pkg", signature=None, **extra):
        manifest = {
            "version": version,
            "notes": "fixes",
            "pub_date": "2026-12-01T00:00:00Z",
            "platforms": {
                "linux-x86_64": {
                    "url": self.service.https_url("/api/v1/desktop-updates/packages/" + package),
                    "signature": self.signature if signature is None else signature,
                }
            },
        }
        manifest.update(extra)
        self.service.set_data({"desktopUpdate": manifest})

    def manifest_requests(self):
        return self.service.received("/api/v1/desktop-updates/manifest")

    def test_refusals_before_any_request(self):
        for key, release, text in [
            ("", "not-a-uuid", NO_KEY),
            ("  ", RELEASE, NO_KEY),
            (None, "not-a-uuid", "版本标识无效"),
            (None, RELEASE[:-1], "版本标识无效"),
        ]:
            with self.subTest(key=key, release=release), self.harness(key=key) as h:
                self.offer()
                self.assertEqual(h.call("download_desktop_update", {"releaseId": release}), ("err", text))
        self.assertEqual(self.manifest_requests(), [])

    def test_manifest_request_carries_the_exact_query(self):
        release = RELEASE.upper()
        self.offer()
        with self.harness() as h:
            self.assertEqual(h.call("download_desktop_update", {"releaseId": release}), ("ok", None))
        [request] = self.manifest_requests()
        self.assertEqual(request["method"], "GET")
        self.assertEqual(
            request["query"],
            f"platform=linux-x64&version={VERSION}&osVersion={os_version_id()}" f"&releaseId={release}",
        )

    def test_download_failures(self):
        url = self.service.https_url("/api/v1/desktop-updates/packages/pkg")
        cases = [
            ("nothing offered (204)", None, NOT_OFFERED),
            ("same version", {"version": VERSION}, NOT_OFFERED),
            ("older version", {"version": "0.1.3"}, NOT_OFFERED),
            ("pre-release of the running version", {"version": VERSION + "-rc.1"}, NOT_OFFERED),
            (
                "no signature",
                {"version": "1.0.0", "url": url},
                "the `signature` field was not set on the updater response",
            ),
            (
                "signed with another key",
                {"signature": self.foreign_signature},
                "update signature was made with another key",
            ),
            (
                "signature of other bytes",
                {"signature": self.decoy_signature},
                "update signature does not match the package",
            ),
            (
                "altered trusted comment",
                {"signature": self.altered_comment_signature},
                "update signature's trusted comment does not verify",
            ),
            ("missing package", {"package": "gone"}, "Download request failed with status: 404 Not Found"),
            (
                "file address",
                {"version": "1.0.0", "url": "file:///etc/passwd", "signature": self.signature},
                "update package address must use HTTPS",
            ),
        ]
        with self.harness() as h:
            for name, manifest, text in cases:
                with self.subTest(name):
                    if manifest is None:
                        self.service.set_data({"desktopUpdate": None})
                    elif "url" in manifest:
                        self.service.set_data({"desktopUpdate": manifest})
                    else:
                        self.offer(**manifest)
                    self.assertEqual(h.call("download_desktop_update", {"releaseId": RELEASE}), ("err", text))
            self.assertEqual(h.call("install_desktop_update", {"releaseId": RELEASE}), ("err", "请先下载更新包"))

    def test_download_progress_events(self):
        for chunked, signature in [(True, self.signature), (False, self.legacy_signature)]:
            with self.subTest(chunked=chunked), self.harness() as h:
                self.serve_package("slow", chunked=chunked, delay=max(1, 1500 * 65536 // self.size))
                self.offer(package="slow", signature=signature)
                self.assertEqual(h.call("download_desktop_update", {"releaseId": RELEASE}), ("ok", None))
                progress = [e["payload"] for e in h.events if e["event"] == "desktop-update-progress"]
                self.assertGreater(len(progress), 0)
                self.assertEqual([list(p) for p in progress], [["downloaded", "total"]] * len(progress))
                self.assertEqual({p["total"] for p in progress}, {None} if chunked else {self.size})
                downloaded = [p["downloaded"] for p in progress]
                self.assertEqual(downloaded, sorted(downloaded))
                self.assertLessEqual(downloaded[-1], self.size)
                cached = os.path.join(h.home, "cache", "com.ostrelin.desktop", "desktop-updates", "pending-update.bin")
                self.assertEqual(sha256(cached), sha256(self.package))

    def test_install_refusals_then_swap_and_restart(self):
        install = os.path.join(self.folder, "install")
        program = program_folder(install, HARNESS)
        with self.harness(binary=program) as h:
            cache = os.path.join(h.home, "cache", "com.ostrelin.desktop", "desktop-updates")
            os.makedirs(cache)
            cached = os.path.join(cache, "pending-update.bin")
            shutil.copy(self.package, cached)
            install_call = lambda release=RELEASE: h.call("install_desktop_update", {"releaseId": release})
            self.assertEqual(install_call(), ("err", "请先下载更新包"))

            self.offer()
            self.assertEqual(h.call("download_desktop_update", {"releaseId": RELEASE}), ("ok", None))
            self.assertEqual(install_call(OTHER_RELEASE), ("err", "下载版本与当前选择不一致，请重新下载"))
            self.assertEqual(install_call(RELEASE.upper()), ("err", "下载版本与当前选择不一致，请重新下载"))

            self.offer(signature=self.legacy_signature)
            self.assertEqual(install_call(), ("err", "更新信息已改变，请重新下载"))
            self.offer(version="1.0.1")
            self.assertEqual(install_call(), ("err", "更新信息已改变，请重新下载"))
            self.service.set_data({"desktopUpdate": None})
            self.assertEqual(install_call(), ("err", NOT_OFFERED))

            # A failed second download keeps the first one installable.
            self.offer(package="gone")
            self.assertEqual(
                h.call("download_desktop_update", {"releaseId": OTHER_RELEASE}),
                ("err", "Download request failed with status: 404 Not Found"),
            )
            self.offer()
            with open(cached, "r+b") as f:
                f.seek(100)
                f.write(b"\0tampered\0")
            self.assertEqual(install_call(), ("err", "缓存更新包校验失败，请重新下载"))
            shutil.copy(self.package, cached)

            self.assertEqual(install_call(), ("exit", RESTART))
            # The same harness process now runs the installed program.
            status, info = h.call("desktop_update_info")
            self.assertEqual((status, info["version"]), ("ok", "9.0.0"))
            self.assertFalse(os.path.exists(cached))
            self.assertEqual(h.call("install_desktop_update", {"releaseId": RELEASE}), ("err", "请先下载更新包"))
            self.assertNotIn("desktop-exit-requested", [e["event"] for e in h.events])
        self.assertEqual(sorted(os.listdir(self.folder + "/install")), [MARKER, "bin"])
        self.assertEqual([n for n in os.listdir(self.folder) if n.startswith(".install")], [])

    def test_program_outside_a_program_folder_is_not_replaced(self):
        self.offer()
        with self.harness() as h:
            self.assertEqual(h.call("download_desktop_update", {"releaseId": RELEASE}), ("ok", None))
            self.assertEqual(h.call("install_desktop_update", {"releaseId": RELEASE}), ("err", "此安装位置不支持自动更新，请手动下载安装"))


if __name__ == "__main__":
    unittest.main()
