"""The program's real GTK save dialog, accepted with xdotool with its proposed
name (in the folder it opens in: the user's download folder, else home). Downloads' dialog by default; `title`
names another."""
import subprocess
import time

from desktop_session import wait_until

DIALOG_TITLE = "选择下载保存位置"


def xdotool(env, *args, timeout=30):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=timeout)


def focused(env, window):
    """Gives `window` the keyboard; true once it has it. A window that closes
    meanwhile never gets it: the wait for it ends after a few seconds."""
    try:
        xdotool(env, "windowfocus", "--sync", window, timeout=5)
    except subprocess.TimeoutExpired:
        return False
    return xdotool(env, "getwindowfocus").stdout.strip() == window


def accept_save_dialog(env, done, what, timeout=60, title=DIALOG_TITLE):
    """Waits for the save dialog, accepts it and waits until done() is true;
    returns done()'s value. A dialog that is mapped but not yet taking keys
    drops the key press, so Return is pressed again, once a second, for as
    long as the dialog is still shown. Return is only pressed while the
    dialog has the keyboard: once the dialog has closed (hidden before it is
    gone, and late on a busy machine) the key would reach the page, whose
    focused button would start the action again."""

    def dialogs():
        return xdotool(env, "search", "--onlyvisible", "--name", title).stdout.split()

    wait_until(dialogs, 30, "the save dialog")
    pressed = [0.0]

    def accepted():
        value = done()
        if value:
            return value
        shown = dialogs()
        if shown and time.monotonic() - pressed[0] > 1 and focused(env, shown[0]):
            pressed[0] = time.monotonic()
            xdotool(env, "key", "Return")
        return None

    return wait_until(accepted, timeout, what)
