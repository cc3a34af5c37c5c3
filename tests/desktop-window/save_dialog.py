"""The program's real GTK save dialog, accepted with xdotool with its proposed
name (in the folder it opens in: the user's download folder, else home). Downloads' dialog by default; `title`
names another."""
import subprocess
import time

from desktop_session import wait_until

DIALOG_TITLE = "选择下载保存位置"


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=30)


def accept_save_dialog(env, done, what, timeout=60, title=DIALOG_TITLE):
    """Waits for the save dialog, accepts it and waits until done() is true;
    returns done()'s value. A dialog that is mapped but not yet taking keys
    drops the key press, so Return is pressed again, once a second, for as
    long as the dialog is still up."""

    def dialogs():
        return xdotool(env, "search", "--name", title).stdout.split()

    wait_until(dialogs, 30, "the save dialog")
    pressed = [0.0]

    def accepted():
        value = done()
        if value:
            return value
        shown = dialogs()
        if shown and time.monotonic() - pressed[0] > 1:
            pressed[0] = time.monotonic()
            xdotool(env, "windowfocus", "--sync", shown[0])
            xdotool(env, "key", "Return")
        return None

    return wait_until(accepted, timeout, what)
