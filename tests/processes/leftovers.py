"""The last test of a run: fails naming every process of this machine that
still carries the run's mark (OSTRELIN_TEST_RUN with this run's value) once the
other tests have ended, then kills them. Processes still on their way out get
a short time to go."""
import os
import signal
import sys

from waiting import wait_until

MARK = "OSTRELIN_TEST_RUN"
SETTLE_LIMIT = 15.0  # seconds for processes that are ending to be gone


def ancestors():
    """This process and the ones that started it (CTest among them)."""
    pids, pid = set(), os.getpid()
    while pid > 1 and pid not in pids:
        pids.add(pid)
        try:
            with open(f"/proc/{pid}/stat", "rb") as f:
                pid = int(f.read().rsplit(b")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            break
    return pids


def describe(pid):
    """The pid, the program and the pid that started it. Arguments are left
    out: a command line may hold a credential."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            program = f.read().split(b"\0", 1)[0].decode(errors="replace")
        with open(f"/proc/{pid}/stat", "rb") as f:
            parent = f.read().rsplit(b")", 1)[1].split()[1].decode()
        return f"{pid}: {program} (started by {parent})"
    except (OSError, IndexError):
        return f"{pid}: (gone)"


def marked(entry, own):
    """The pids, other than `own`, whose environment holds `entry`."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in own:
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                if entry in f.read().split(b"\0"):
                    found.append(int(name))
        except OSError:
            continue  # ended meanwhile, or not ours to read
    return sorted(found)


def main():
    value = os.environ.get(MARK)
    if not value:
        print(f"{MARK} is not set: the run gives its tests no mark", file=sys.stderr)
        return 1
    entry, own = f"{MARK}={value}".encode(), ancestors()
    left = []

    def all_gone():
        left[:] = marked(entry, own)
        return not left

    if wait_until(all_gone, SETTLE_LIMIT, step=0.1):
        return 0
    print(f"{len(left)} processes started by the tests are still running:", file=sys.stderr)
    for pid in left:
        print("  " + describe(pid), file=sys.stderr)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return 1


if __name__ == "__main__":
    sys.exit(main())
