"""An Xvfb of a test's own, on a display number the server picks itself
(-displayfd), so parallel suites never race for one."""
import ctypes
import os
import select
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "processes"))
import processes  # noqa: E402
from waiting import wait_until  # noqa: E402

START_LIMIT = 60  # seconds for the server to name its display, or the window manager to take the screen


def stop(process, timeout=10):
    processes.stop(process, grace=timeout)


PR_SET_PDEATHSIG = 1


def end_with_parent():
    """In the child before exec: the server is ended when the test process
    dies without its clean-ups (killed by a time limit, say)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def last_words(said):
    """The end of what a process wrote into the temporary file `said`."""
    said.flush()
    said.seek(0)
    return said.read()[-2000:].strip()


def start_xvfb():
    """Starts the server; returns the process and the DISPLAY value. What the
    server says is kept in the process's `said` (a temporary file)."""
    read_end, write_end = os.pipe()
    said = tempfile.TemporaryFile("w+")
    # -noreset: by default the server resets when its last client leaves and
    # closes every connection it accepted meanwhile. A window manager that
    # connects just as a probe of the display disconnects then loses its
    # connection and ends with status 1 without a word.
    xvfb = processes.start(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=[write_end],
        stderr=said,
        preexec_fn=end_with_parent,
    )
    xvfb.said = said
    os.close(write_end)
    # The server writes its display number and a newline once it accepts
    # clients; the pipe ends without them when it fails to start.
    number, ended = b"", False

    def named_or_ended():
        nonlocal number, ended
        while not (ended or number.endswith(b"\n")) and select.select([read_end], [], [], 0)[0]:
            chunk = os.read(read_end, 16)
            number += chunk
            ended = not chunk
        return number.endswith(b"\n") or ended

    try:
        wait_until(named_or_ended, START_LIMIT)
    finally:
        os.close(read_end)
    if not number.endswith(b"\n"):
        stop(xvfb, 0)
        raise RuntimeError(f"Xvfb did not start (status {xvfb.returncode}): {last_words(said)}")
    return xvfb, ":" + number.decode().strip()


def start_window_manager(env, server=None):
    """Starts a window manager (openbox) on the display of `env` (whose HOME
    and XDG folders it keeps to) and waits until it manages the screen:
    without one, a window's full-screen and similar states are never granted.
    `server`, the display's Xvfb process, is described when the manager fails.
    Returns the process."""
    display = env["DISPLAY"]
    said = tempfile.TemporaryFile("w+")
    manager = processes.start(
        ["openbox", "--sm-disable"],
        env=env,
        stdout=subprocess.DEVNULL,
        stderr=said,
        preexec_fn=end_with_parent,
    )

    def managing_or_ended():
        found = subprocess.run(
            ["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"],
            capture_output=True,
            text=True,
            timeout=30,
        )
        if "window id" in found.stdout:
            return "managing"
        return manager.poll() is not None and "ended"

    with said:
        if wait_until(managing_or_ended, START_LIMIT) == "managing":
            return manager
        stop(manager, 0)
        words = last_words(said) or "(nothing said)"
        raise RuntimeError(
            f"the window manager did not start on {display} (status {manager.returncode}): {words}; "
            + describe_server(server)
        )


def describe_server(server):
    """Whether the display's server still runs, and what it said."""
    if server is None:
        return "the server was not given"
    state = "runs" if server.poll() is None else f"ended with status {server.returncode}"
    return f"the server {state}, saying: {last_words(server.said) or '(nothing)'}"
