"""An Xvfb of a test's own, on a display number the server picks itself
(-displayfd), so parallel suites never race for one."""
import ctypes
import os
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "processes"))
import processes  # noqa: E402


def stop(process, timeout=10):
    processes.stop(process, grace=timeout)


PR_SET_PDEATHSIG = 1


def end_with_parent():
    """In the child before exec: the server is ended when the test process
    dies without its clean-ups (killed by a time limit, say)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def start_xvfb():
    """Starts the server; returns the process and the DISPLAY value."""
    read_end, write_end = os.pipe()
    xvfb = processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL,
                           preexec_fn=end_with_parent)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], 60)
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            stop(xvfb, 0)
            os.close(read_end)
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def start_window_manager(env):
    """Starts a window manager (openbox) on the display of `env` (whose HOME
    and XDG folders it keeps to) and waits until it manages the screen:
    without one, a window's full-screen and similar states are never granted.
    Returns the process."""
    display = env["DISPLAY"]
    manager = processes.start(["openbox", "--sm-disable"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=end_with_parent)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        found = subprocess.run(["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True, timeout=30)
        if "window id" in found.stdout:
            return manager
        if manager.poll() is not None:
            break
        time.sleep(0.05)
    stop(manager, 0)
    raise RuntimeError("the window manager did not start")
