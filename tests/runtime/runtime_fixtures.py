"""Start requests, fake browsers and process checks for the runtime tests."""
import os
import random
import stat
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "processes"))
from harness_client import Harness  # noqa: E402,F401
from processes import runs  # noqa: E402,F401
from waiting import wait_until  # noqa: E402,F401

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHROMIUM = os.path.join(ROOT, "tests", "browser-wrapper", "chromium")
LEAVE_REFUSAL = "本机浏览器仍在运行，请先在账号列表停止浏览器并同步数据。"
EXITING = {"code": "USER_DATA_SYNC_FAILED", "message": "客户端正在退出，无法启动浏览器"}


def lease(session="s1", token=7):
    return {"leaseId": "lease-1", "sessionId": session, "deviceId": "device-1", "fencingToken": token}


def account_request(base, account="acct-1", headless=True, session="s1", token=7):
    folder = os.path.join(base, "accounts", account)
    return {
        "accountId": account,
        "platform": "instagram",
        "environmentOs": "macos",
        "fingerprintConfig": {},
        "fingerprintDigest": "sha256:digest",
        "userDataPath": os.path.join(folder, "user-data"),
        "cachePath": os.path.join(folder, "cache"),
        "downloadPath": os.path.join(folder, "downloads"),
        "connection": {"mode": "direct"},
        "lease": lease(session, token),
        "headless": headless,
    }


def ephemeral_request(base, session, headless=True):
    folder = os.path.join(base, "ephemeral-sessions", session)
    request = account_request(base, "acct-" + session, headless, session)
    request.update(
        {
            "userDataMode": "ephemeral",
            "fingerprintSeed": "seed-" + session,
            "userDataPath": os.path.join(folder, "user-data"),
            "cachePath": os.path.join(folder, "cache"),
        }
    )
    return request


def fake_browser(folder, body, name="browser"):
    """A browser stand-in: a shell script with `body` (it receives Chromium's
    arguments). Answers its path and the marker that "{marker}" in the body
    became, which names its processes on their command lines."""
    marker = "600.%06d" % random.randrange(10**6)
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body.replace("{marker}", marker) + "\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path, "sleep " + marker


# Runs until killed; ignores the stop's signals when asked (an ignored signal
# survives exec).
SLEEPER = "exec sleep {marker}"
TERM_IGNORING = "trap '' INT TERM\nexec sleep {marker}"
# Ignores the orderly SIGINT, notes the SIGTERM that follows in "stopped-by"
# beside itself and ends.
INT_IGNORING = (
    "trap '' INT\ntrap 'echo TERM > \"$(dirname \"$0\")/stopped-by\"; kill $!; exit 0' TERM\n"
    "while :; do sleep {marker} & wait $!; done"
)
# Ends on SIGINT or SIGTERM and leaves behind, in its process group, a helper
# that keeps writing into the profile (its pid in "helper.pid" beside the
# script), as Chromium's helpers may for a moment after the browser ended.
WRITING_HELPER = (
    'for a in "$@"; do case "$a" in --user-data-dir=*) dir="${a#--user-data-dir=}";; esac; done\n'
    '(n=0; while :; do : > "$dir/helper-$n" 2>/dev/null; n=$((n + 1)); done) &\n'
    'echo $! > "$(dirname "$0")/helper.pid"\n'
    "trap 'exit 0' INT TERM\n"
    "while :; do sleep {marker} & wait $!; done"
)


def writing_helper_pid(folder):
    """The pid of the helper a WRITING_HELPER browser in `folder` has left, once written."""
    path = os.path.join(folder, "helper.pid")

    def pid():
        try:
            with open(path) as f:
                text = f.read().strip()
        except FileNotFoundError:
            return None
        return int(text) if text else None

    return wait_until(pid, 10, "the helper")


def profile_lock_holder(profile):
    """The pid that Chromium's lock in `profile` names ("host-pid"), or None
    while there is no lock."""
    try:
        return int(os.readlink(os.path.join(profile, "SingletonLock")).rsplit("-", 1)[1])
    except (FileNotFoundError, ValueError, IndexError):
        return None


def processes_using(fragment):
    """Pids of live processes whose command line contains `fragment`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace")
            with open(f"/proc/{entry}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if fragment in cmdline and state != "Z":
            found.append(int(entry))
    return found


def all_gone(fragment, timeout=10):
    """Whether every process naming `fragment` ends within `timeout` (a killed
    browser's helper processes follow it shortly)."""
    return bool(wait_until(lambda: processes_using(fragment) == [], timeout))
