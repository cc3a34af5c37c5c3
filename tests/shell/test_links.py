#!/usr/bin/env python3
"""Outside links and platform authorization pages, with a recording opener first on PATH."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "processes"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from harness_client import Harness  # noqa: E402
from link_opener import RecordingOpener  # noqa: E402
from waiting import wait_until  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
INSTAGRAM = "https://www.instagram.com/oauth/authorize"
TIKTOK = "https://www.tiktok.com/v2/auth/authorize/"


class LinksTest(unittest.TestCase):
    def setUp(self):
        self.bin = tempfile.TemporaryDirectory()
        self.opener = RecordingOpener(self.bin.name)
        self.h = Harness(HARNESS, env={"PATH": self.opener.path()})

    def tearDown(self):
        self.h.close()
        self.bin.cleanup()

    def opened(self):
        return self.opener.opened()

    def wait_opened(self, count, timeout=10):
        wait_until(lambda: len(self.opened()) >= count, timeout)
        return self.opened()

    def test_external_link_is_opened_in_normal_form(self):
        self.assertEqual(self.h.call("open_external_url", {"url": "HTTPS://EXAMPLE.COM/路径"}), ("ok", None))
        self.assertEqual(self.opened(), ["1:https://example.com/%E8%B7%AF%E5%BE%84"])

    def test_external_link_length_bounds(self):
        base = "https://example.com/"
        exact = base + "a" * (8192 - len(base))
        self.assertEqual(self.h.call("open_external_url", {"url": exact}), ("ok", None))
        self.assertEqual(self.h.call("open_external_url", {"url": exact + "a"}), ("err", "链接格式无效"))

    def test_external_link_refusals(self):
        cases = [
            ("https://example.com/\tx", "链接格式无效"),
            ("https://example.com/\nx", "链接格式无效"),
            ("https://example.com/\u0085x", "链接格式无效"),
            ("not a url", "链接格式无效"),
            ("mailto:someone@example.com", "仅支持 HTTP 或 HTTPS 网页链接"),
            ("ftp://example.com/file", "仅支持 HTTP 或 HTTPS 网页链接"),
            ("https://user@example.com/", "仅支持 HTTP 或 HTTPS 网页链接"),
            ("https://:secret@example.com/", "仅支持 HTTP 或 HTTPS 网页链接"),
        ]
        for url, text in cases:
            with self.subTest(url):
                self.assertEqual(self.h.call("open_external_url", {"url": url}), ("err", text))
        self.assertEqual(self.opened(), [])

    def test_failing_opener_is_reported(self):
        self.opener.exit_with(3)
        self.assertEqual(
            self.h.call("open_external_url", {"url": "https://example.com/"}), ("err", "无法打开链接，请检查系统默认浏览器后重试")
        )

    def test_authorization_allow_list(self):
        allowed = [
            INSTAGRAM + "?client_id=1&state=x",
            INSTAGRAM.replace("instagram.com", "INSTAGRAM.com"),
            "https://www.instagram.com:443/oauth/authorize",
            TIKTOK + "?a=b",
        ]
        for url in allowed:
            with self.subTest(url):
                self.assertEqual(self.h.call("open_platform_authorization", {"url": url}), ("ok", None))
        refused = [
            INSTAGRAM + "/",
            INSTAGRAM + "#frag",
            "https://www.instagram.com:8443/oauth/authorize",
            INSTAGRAM.replace("https", "http"),
            TIKTOK[:-1],
            "https://u@www.tiktok.com/v2/auth/authorize/",
            "https://evil.example/oauth/authorize",
        ]
        for url in refused:
            with self.subTest(url):
                self.assertEqual(self.h.call("open_platform_authorization", {"url": url}), ("err", "不允许的授权地址"))
        self.assertEqual(self.h.call("open_platform_authorization", {"url": "no url"}), ("err", "授权地址无效"))
        lines = self.wait_opened(len(allowed))
        self.assertEqual(
            sorted(lines),
            sorted("1:" + u for u in [INSTAGRAM + "?client_id=1&state=x", INSTAGRAM, INSTAGRAM, TIKTOK + "?a=b"]),
        )

    def test_authorization_child_is_reaped(self):
        self.assertEqual(self.h.call("open_platform_authorization", {"url": INSTAGRAM}), ("ok", None))
        self.wait_opened(1)

        def zombies():
            return [pid for pid in os.listdir("/proc") if pid.isdigit() and self.is_zombie_child(pid)]

        wait_until(lambda: not zombies(), 10)
        self.assertEqual(zombies(), [])

    def is_zombie_child(self, pid):
        try:
            with open("/proc/{}/stat".format(pid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            return False
        return fields[0] == "Z" and int(fields[1]) == self.h.proc.pid


if __name__ == "__main__":
    unittest.main(verbosity=2)
