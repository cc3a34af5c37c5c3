"""Starting and ending the processes tests need. Each process leads a session
(and so a process group) of its own; ending it ends its group and every other
process of its session too (a browser may lead a group of its own inside it),
and waits for it. A time limit (`timeout`, which stays in that group) ends it
if the test never does. `with_run_mark` keeps the run's mark in an environment
built from scratch, so the leftover check still sees what was started with it."""
import contextlib
import os
import signal
import subprocess

MARK = "OSTRELIN_TEST_RUN"


def with_run_mark(env):
    """`env` plus this run's mark, when the run has one."""
    if env is None or MARK not in os.environ:
        return env
    return {**env, MARK: os.environ[MARK]}


def start(argv, limit=None, env=None, **kwargs):
    """Popen of `argv` in a new session (so a new process group), under
    `timeout -s KILL limit` when a limit in seconds is given."""
    if limit is not None:
        argv = ["timeout", "-s", "KILL", str(limit)] + list(argv)
    return subprocess.Popen(argv, start_new_session=True, env=with_run_mark(env), **kwargs)


def runs(pid):
    """Whether the process runs (a zombie does not). A process reaped between
    opening its stat file and reading it is gone too."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def signal_group(proc, sig):
    with contextlib.suppress(ProcessLookupError, PermissionError):
        os.killpg(proc.pid, sig)


def session_members(session):
    """The pids of the processes in `session`."""
    members = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:  # state, ppid, group, session
            members.append(int(name))
    return members


def stop(proc, grace=5.0):
    """Ends the process's group: SIGTERM, up to `grace` seconds, then SIGKILL
    to the group and to the rest of its session; waits for the process itself.
    Safe to call more than once."""
    if proc.poll() is None and grace > 0:
        signal_group(proc, signal.SIGTERM)
        with contextlib.suppress(subprocess.TimeoutExpired):
            proc.wait(grace)
    # The group and the session may outlive their leader: the kill goes to
    # them either way.
    signal_group(proc, signal.SIGKILL)
    for pid in session_members(proc.pid):
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.kill(pid, signal.SIGKILL)
    proc.wait()
