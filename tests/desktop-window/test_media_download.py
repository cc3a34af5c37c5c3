#!/usr/bin/env python3
"""A media file downloaded from the library page of the real window lands,
byte for byte, at the path chosen in the real save dialog, which opens in the
user's XDG download folder.

Usage: test_media_download.py <ostrelin-desktop> <build folder>
Signs in to the stand-in on the build's demo port (lock "demo_service"); the
GTK save dialog is accepted with xdotool with its proposed name in the
folder it opens in.
"""
import base64
import os
import sys
import unittest
import uuid

from demo_service import PageSteps, seed_member, start_demo_service
from desktop_session import DesktopSessionTest, wait_until
from save_dialog import accept_save_dialog

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
OWNER = "media.owner@window.example"
NAME = "样图 一.png"
PAYLOAD = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 40 + b"end"


DOWNLOADS = "下载"


class MediaDownloadTest(PageSteps, DesktopSessionTest):
    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        cls.service = start_demo_service(BUILD, cls.env)
        cls.addClassCleanup(cls.service.stop)
        organization, _, _ = seed_member(cls, OWNER, "素材团队", display_name="素材所有者")
        media_id = str(uuid.uuid4())
        cls.service.set_data(
            {
                "media": [
                    {
                        "id": media_id,
                        "organizationId": organization,
                        "kind": "document",
                        "name": NAME,
                        "size": len(PAYLOAD),
                        "mimeType": "application/pdf",
                        "status": "ready",
                        "sourceType": "manual_upload",
                        "createdAt": "2026-03-05T04:07:00Z",
                    }
                ],
                "mediaBytes": {media_id: base64.b64encode(PAYLOAD).decode()},
            }
        )
        cls.env["OSTRELIN_API_CA_FILE"] = cls.service.ca_file
        # The user's XDG download folder, where the save dialog opens.
        os.makedirs(os.path.join(root, DOWNLOADS))
        os.makedirs(cls.env["XDG_CONFIG_HOME"])
        with open(os.path.join(cls.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write(f'XDG_DOWNLOAD_DIR="$HOME/{DOWNLOADS}"\n')

    def test_download_lands_at_the_chosen_path(self):
        self.sign_in(OWNER, self.password)
        wait_until(lambda: "全部账号" in self.page_text(), 60, "the workspace")
        self.script("location.hash = '#/media'")
        self.wait_for_text(NAME)
        self.click_button("下载")
        target = os.path.join(self.home.name, DOWNLOADS, NAME)

        def saved():
            try:
                with open(target, "rb") as f:
                    return f.read() == PAYLOAD
            except FileNotFoundError:
                return False

        accept_save_dialog(self.env, saved, "the media file at the chosen path")
        fetched = [r for r in self.service.received() if r["path"].startswith("/storage/media/")]
        self.assertEqual(len(fetched), 1)
        for header in ("authorization", "cookie", "referer"):
            self.assertNotIn(header, fetched[0]["headers"])
        self.assertNotIn("download failed", self.driver_log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
