"""The automation extension's folder and origin, for Python tests."""
import os
import subprocess
import sys

_REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FOLDER = os.path.normpath(os.path.join(_REPO, "automation-extension"))
_ID_SCRIPT = os.path.join(_REPO, "cmake", "extension_id.py")


def extension_id():
    """The identifier the browser gives the extension (from its manifest key)."""
    return subprocess.check_output(
        [sys.executable, _ID_SCRIPT, os.path.join(FOLDER, "manifest.json")], text=True
    ).strip()


def extension_origin():
    return "chrome-extension://" + extension_id()
