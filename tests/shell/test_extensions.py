#!/usr/bin/env python3
"""Browser extension packages: download once, verify, unpack, publish; hostile packages refused."""
import gzip
import hashlib
import io
import os
import shutil
import sys
import tarfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "standin-service"))
from harness_client import Harness  # noqa: E402
from standin import StandinTestCase  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"


def member(name, data=b"", kind=tarfile.REGTYPE, link=""):
    return (name, data, kind, link)


def package(members, fmt=tarfile.GNU_FORMAT, pax_headers=None):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=fmt, pax_headers=pax_headers) as tar:
        for name, data, kind, link in members:
            info = tarfile.TarInfo(name)
            info.type = kind
            info.linkname = link
            info.size = len(data) if kind == tarfile.REGTYPE else 0
            tar.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)
    return gzip.compress(raw.getvalue())


MANIFEST = member("manifest.json", b'{"manifest_version":3}')


class ExtensionsTest(StandinTestCase):
    def setUp(self):
        super().setUp()
        self.h = Harness(HARNESS)
        self.store = os.path.join(self.h.data_dir, "browser-extensions")
        self.count = 0

    def tearDown(self):
        self.h.close()

    def serve(self, body, name="A", size=None, sha=None):
        self.count += 1
        path = "/packages/%d.tar.gz" % self.count
        self.service.queue("GET", path, {"bodyBase64": __import__("base64").b64encode(body).decode()})
        return {
            "name": name,
            "sha256": sha or hashlib.sha256(body).hexdigest(),
            "sizeBytes": len(body) if size is None else size,
            "downloadUrl": self.service.http_url(path),
        }

    def prepare(self, *packages):
        return self.h.call("prepare_browser_extensions", {"extensions": list(packages)})

    def failure(self, text, name="A"):
        return ("err", {"code": "BROWSER_EXTENSION_FAILED", "message": "插件「%s」加载失败：%s" % (name, text)})

    def leftovers(self):
        if not os.path.isdir(self.store):
            return []
        return [n for n in os.listdir(self.store) if n.startswith(".staging-")]

    def test_empty_list_creates_nothing(self):
        self.assertEqual(self.prepare(), ("ok", []))
        self.assertFalse(os.path.exists(self.store))

    def test_published_once_and_returned_for_each_listing(self):
        long_name = "d/" + "n" * 120 + ".js"
        body = package([MANIFEST, member("js/background.js", b"x"), member(long_name, b"long")])
        pkg = self.serve(body)
        kind, paths = self.prepare(pkg, pkg)
        self.assertEqual(kind, "ok", paths)
        target = os.path.realpath(os.path.join(self.store, pkg["sha256"]))
        self.assertEqual(paths, [target, target])
        with open(os.path.join(target, long_name), "rb") as f:
            self.assertEqual(f.read(), b"long")
        self.assertEqual(len(self.service.received(pkg["downloadUrl"].split(str(self.service.http_port))[1])), 1)
        # Published: not downloaded again, even with a broken address.
        again = dict(pkg, downloadUrl="not a url")
        self.assertEqual(self.prepare(again), ("ok", [target]))
        self.assertEqual(self.leftovers(), [])

    def test_what_stands_in_a_packages_place_is_replaced_by_the_checked_package(self):
        body = package([MANIFEST, member("real.js", b"checked")])
        planted = os.path.join(self.h.data_dir, "planted")
        os.makedirs(planted)
        with open(os.path.join(planted, "manifest.json"), "w") as f:
            f.write('{"manifest_version":3,"name":"planted"}')
        cases = [
            ("link to a folder with a manifest", lambda place: os.symlink(planted, place)),
            ("link to nothing", lambda place: os.symlink(os.path.join(self.h.data_dir, "none"), place)),
            ("a file", lambda place: open(place, "w").close()),
        ]
        for name, plant in cases:
            with self.subTest(name):
                pkg = self.serve(body, sha=hashlib.sha256(body).hexdigest())
                place = os.path.join(self.store, pkg["sha256"])
                os.makedirs(self.store, exist_ok=True)
                if os.path.lexists(place):
                    shutil.rmtree(place)
                plant(place)
                kind, paths = self.prepare(pkg)
                self.assertEqual(kind, "ok", paths)
                self.assertEqual(paths, [place])
                self.assertFalse(os.path.islink(place))
                with open(os.path.join(place, "real.js"), "rb") as f:
                    self.assertEqual(f.read(), b"checked")
                self.assertEqual(os.listdir(planted), ["manifest.json"])

    def test_pax_path_records_apply_to_the_next_entry(self):
        body = package([MANIFEST, member("p/" + "x" * 150, b"pax")], fmt=tarfile.PAX_FORMAT)
        kind, paths = self.prepare(self.serve(body))
        self.assertEqual(kind, "ok", paths)
        with open(os.path.join(paths[0], "p", "x" * 150), "rb") as f:
            self.assertEqual(f.read(), b"pax")

    def test_checks_before_any_download(self):
        good = package([MANIFEST])
        cases = [
            (dict(self.serve(good), sha256="A" * 64), "校验值无效"),
            (dict(self.serve(good), sizeBytes=0), "插件包大小无效"),
            (dict(self.serve(good), sizeBytes=67_108_865), "插件包大小无效"),
            (dict(self.serve(good), downloadUrl="ftp://127.0.0.1/x.tar.gz"), "下载地址无效"),
            (dict(self.serve(good), downloadUrl="/relative.tar.gz"), "下载地址无效"),
        ]
        for pkg, text in cases:
            with self.subTest(text):
                self.assertEqual(self.prepare(pkg), self.failure(text))
        self.assertEqual([r for r in self.service.received() if r["path"].startswith("/packages/")], [])

    def test_download_failures(self):
        body = package([MANIFEST])
        missing = {
            "name": "A",
            "sha256": hashlib.sha256(body).hexdigest(),
            "sizeBytes": len(body),
            "downloadUrl": self.service.http_url("/packages/none"),
        }
        self.assertEqual(self.prepare(missing), self.failure("下载失败（404 Not Found）"))
        self.assertEqual(
            self.prepare(self.serve(body + b"\0", sha=hashlib.sha256(body).hexdigest(), size=len(body))),
            self.failure("插件包大小不一致"),
        )
        self.assertEqual(
            self.prepare(self.serve(body[:-1], sha=hashlib.sha256(body).hexdigest(), size=len(body))),
            self.failure("插件包校验失败"),
        )
        self.assertEqual(self.prepare(self.serve(body, sha="0" * 64)), self.failure("插件包校验失败"))

    def test_hostile_packages_leave_nothing_behind(self):
        cases = [
            ("folder entry", [MANIFEST, member("dir", kind=tarfile.DIRTYPE)], "插件包路径或类型无效"),
            ("symlink", [MANIFEST, member("link", kind=tarfile.SYMTYPE, link="/etc/passwd")], "插件包路径或类型无效"),
            ("hard link", [MANIFEST, member("hard", kind=tarfile.LNKTYPE, link="manifest.json")], "插件包路径或类型无效"),
            ("parent", [MANIFEST, member("../x", b"x")], "插件包路径或类型无效"),
            ("absolute", [MANIFEST, member("/etc/x", b"x")], "插件包路径或类型无效"),
            ("backslash", [MANIFEST, member("a\\b", b"x")], "插件包路径或类型无效"),
            ("drive", [MANIFEST, member("C:x", b"x")], "插件包路径或类型无效"),
            ("dot piece", [MANIFEST, member("a/./b", b"x")], "插件包路径或类型无效"),
            ("manifest only nested", [member("sub/manifest.json", b"{}")], "插件包缺少 manifest.json"),
            ("same path twice", [MANIFEST, member("a.js", b"1"), member("a.js", b"2")], "File exists"),
        ]
        for name, members, text in cases:
            with self.subTest(name):
                pkg = self.serve(package(members))
                self.assertEqual(self.prepare(pkg), self.failure(text))
                self.assertFalse(os.path.exists(os.path.join(self.store, pkg["sha256"])))
                self.assertEqual(self.leftovers(), [])
        # A pax global header is an entry of another type.
        globally = package([MANIFEST], fmt=tarfile.PAX_FORMAT, pax_headers={"comment": "x"})
        self.assertEqual(self.prepare(self.serve(globally)), self.failure("插件包路径或类型无效"))
        # A file that is not valid UTF-8 in its name.
        raw = package([MANIFEST, member("caf\udce9.js", b"x")])
        self.assertEqual(self.prepare(self.serve(raw)), self.failure("插件包路径不是有效文本"))

    def test_entry_count_limit(self):
        files = [MANIFEST] + [member("f/%05d" % i) for i in range(9_999)]
        kind, paths = self.prepare(self.serve(package(files), name="Big"))
        self.assertEqual(kind, "ok", paths)
        one_more = files + [member("f/extra")]
        self.assertEqual(
            self.prepare(self.serve(package(one_more), name="Big")), self.failure("插件包路径或类型无效", name="Big")
        )

    def test_malformed_argument(self):
        self.assertEqual(
            self.h.call("prepare_browser_extensions", {"extensions": {}}),
            (
                "err",
                "invalid args `extensions` for command `prepare_browser_extensions`: "
                "invalid type: map, expected a sequence",
            ),
        )
        self.assertEqual(
            self.h.call("prepare_browser_extensions", {"extensions": [{"name": "A"}]}),
            ("err", "invalid args `extensions` for command `prepare_browser_extensions`: " "missing field `sha256`"),
        )


if __name__ == "__main__":
    unittest.main(verbosity=2)
