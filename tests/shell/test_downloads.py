#!/usr/bin/env python3
"""Download destinations through the harness, with its scripted save dialog."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
from harness_client import Harness  # noqa: E402

HARNESS = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"


class DownloadsTest(unittest.TestCase):
    def test_cancelled_dialog_answers_null(self):
        with Harness(HARNESS) as h:
            self.assertEqual(h.call("choose_download_destination", {"name": "a.png"}), ("ok", None))
            self.assertEqual(
                [e["payload"] for e in h.events], [{"title": "选择下载保存位置", "proposedName": "a.png", "filters": []}]
            )

    def test_choice_register_release_and_limits(self):
        with tempfile.TemporaryDirectory() as folder, Harness(HARNESS, env={"OSTRELIN_HARNESS_SAVE_DIR": folder}) as h:
            kind, token = h.call("choose_download_destination", {"name": "x" * 1024})
            self.assertEqual(kind, "ok")
            self.assertEqual(len(token), 36)
            for name in ["x" * 1025, "", "a/b", "a\\b", "a\tb"]:
                with self.subTest(name=name[:10]):
                    self.assertEqual(h.call("choose_download_destination", {"name": name}), ("err", "文件名无效"))
            self.assertEqual(len(h.events), 1)  # no dialog for refused names

            self.assertEqual(
                h.call("register_download_destination", {"token": token, "blobUrl": "blob:a"}), ("ok", None)
            )
            self.assertEqual(h.call("release_download_destination", {"token": token}), ("ok", None))
            self.assertEqual(h.call("release_download_destination", {"token": token}), ("ok", None))
            self.assertEqual(
                h.call("register_download_destination", {"token": token, "blobUrl": "blob:b"}), ("err", "保存位置已失效，请重新选择")
            )

            for i in range(32):
                self.assertEqual(h.call("choose_download_destination", {"name": "f%d" % i})[0], "ok")
            self.assertEqual(h.call("choose_download_destination", {"name": "one-more"}), ("err", "待处理的下载过多，请稍后重试"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
