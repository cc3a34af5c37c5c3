#!/usr/bin/env python3
"""Downloads from the desktop window: only the blob address that the page bound
to a save destination is saved, once, to that destination; every other
download is cancelled and writes nothing.

Usage: test_downloads.py <ostrelin-desktop>
The save dialog is the real GTK one, accepted with its proposed name in the
program's working folder.
"""
import os
import sys
import unittest

from desktop_session import DesktopSessionTest, wait_until
from save_dialog import accept_save_dialog

DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-desktop"
CANCELLED = "window layer: cancelled a download without a reserved save destination"
PAYLOAD = bytes(range(256)) * 64 + b"end"  # every byte value, over several reads


class DownloadTest(DesktopSessionTest):
    desktop = DESKTOP

    def choose_destination(self, name):
        """Asks for a destination through the page and accepts the dialog; returns the page's outcome."""
        self.script(
            """
            window.__chosen = null;
            window.__OSTRELIN_INTERNALS__.invoke('choose_download_destination', {name: arguments[0]})
              .then(v => { window.__chosen = ['ok', v]; }, e => { window.__chosen = ['err', e]; });""",
            name,
        )
        return tuple(accept_save_dialog(self.env, lambda: self.script("return window.__chosen"), "the dialog's answer"))

    def blob_address(self, data):
        return self.script("return URL.createObjectURL(new Blob([new Uint8Array(arguments[0])]))", list(data))

    def start_download(self, address):
        """Clicks a link with a download attribute, as the front end does."""
        self.script(
            """
            const link = document.createElement('a');
            link.href = arguments[0];
            link.download = 'page-name.bin';
            document.body.appendChild(link);
            link.click();
            link.remove();""",
            address,
        )

    def cancellations(self):
        return self.driver_log().count(CANCELLED)

    def test_only_a_bound_blob_address_is_saved_once(self):
        name = "媒体 文件.bin"
        target = os.path.join(self.home.name, name)
        outcome, token = self.choose_destination(name)
        self.assertEqual(outcome, "ok", token)
        # A file that turned up at the chosen path since is replaced.
        with open(target, "wb") as f:
            f.write(b"older content")
        bound = self.blob_address(PAYLOAD)
        self.assertEqual(self.invoke("register_download_destination", {"token": token, "blobUrl": bound}), ("ok", None))

        def saved():
            try:
                with open(target, "rb") as f:
                    return f.read() == PAYLOAD
            except FileNotFoundError:
                return False  # the file that was there is replaced

        cases = [
            ("a blob address never bound", self.blob_address(b"not bound"), False),
            ("the bound blob address", bound, True),
            ("the bound blob address a second time", bound, False),
        ]
        for what, address, lands in cases:
            with self.subTest(what):
                before = self.cancellations()
                self.start_download(address)
                if lands:
                    wait_until(saved, 30, "the download at the chosen path")
                else:
                    wait_until(lambda: self.cancellations() > before, 30, "the cancellation")

        written = [
            os.path.join(folder, file)
            for folder, _, files in os.walk(self.home.name)
            for file in files
            if file.startswith("page-name") or file.startswith(name)
        ]
        self.assertEqual(written, [target])
        self.assertNotIn("download failed", self.driver_log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
