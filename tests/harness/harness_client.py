"""Drives build/bin/ostrelin-harness from Python tests.

    with Harness(binary) as h:
        h.call("health", {})            -> ("ok", value) or ("err", value)
        h.events                        -> events printed so far

A command that makes the application exit gives ("exit", code); after the
restart code the same harness process runs again and reads on.
The harness's working folder is its resource folder (cwd).

Each Harness runs in a fresh temporary XDG data/cache folder (h.data_dir is the
application data folder) unless one is given. It leads a session of its own:
closing it ends its input, waits for its end and then ends whatever of its
session is left.
"""
import collections
import contextlib
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "processes"))
import processes  # noqa: E402


class FairLock:
    """A lock taken in the order it was asked for: its release hands it to
    the caller that has waited longest. A plain lock is not fair: a thread
    that releases it and asks again at once (a scripted front end polling
    the harness) takes it back before a waiting thread wakes, and may keep
    it from that one for minutes on a busy machine."""

    def __init__(self):
        self._guard = threading.Lock()
        self._held = False
        self._waiting = collections.deque()  # a lock of each waiter, taken until handed the lock

    def acquire(self):
        with self._guard:
            if not self._held:
                self._held = True
                return
            turn = threading.Lock()
            turn.acquire()
            self._waiting.append(turn)
        try:
            turn.acquire()  # released by the caller that hands the lock on
        except BaseException:  # an interrupted wait gives up its turn
            with self._guard:
                handed = turn not in self._waiting
                if not handed:
                    self._waiting.remove(turn)
            if handed:
                self.release()
            raise

    def release(self):
        with self._guard:
            if not self._held:
                raise RuntimeError("release of a FairLock that is not held")
            if self._waiting:
                self._waiting.popleft().release()  # stays held, by the longest waiting
            else:
                self._held = False

    def __enter__(self):
        self.acquire()
        return self

    def __exit__(self, *exc):
        self.release()


class Harness:
    def __init__(self, binary, env=None, home=None, timeout=60, cwd=None):
        self._tmp = None
        if home is None:
            self._tmp = tempfile.TemporaryDirectory(prefix="ostrelin-harness-")
            home = self._tmp.name
        self.home = home
        self.data_dir = os.path.join(home, "data", "com.ostrelin.desktop")
        full_env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "TMPDIR": os.path.join(home, "tmp"),
        }
        os.makedirs(full_env["TMPDIR"], exist_ok=True)
        full_env.update(env or {})
        self.timeout = timeout
        self.events = []
        self._lines = queue.Queue()
        self.proc = processes.start(
            [binary],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
            env=full_env,
            bufsize=1,
            cwd=cwd,
        )
        self.stderr_lines = []
        # The harness answers one command at a time, in order: a call sends and
        # reads its answer under this lock, so a test's own thread and a
        # scripted front end's thread never take each other's answers. Callers
        # are served in turn: none waits behind more than one command of each
        # other thread, however quickly that one asks again.
        self._calls = FairLock()
        threading.Thread(target=self._read_stdout, daemon=True).start()
        threading.Thread(target=self._read_stderr, daemon=True).start()

    def _read_stdout(self):
        for line in self.proc.stdout:
            self._lines.put(json.loads(line))
        self._lines.put(None)

    def _read_stderr(self):
        for line in self.proc.stderr:
            self.stderr_lines.append(line.rstrip("\n"))

    def send(self, cmd, args=None, raw_bytes=None):
        line = {"cmd": cmd}
        if raw_bytes is not None:
            line["bytes"] = raw_bytes
        else:
            line["args"] = {} if args is None else args
        try:
            self.proc.stdin.write(json.dumps(line) + "\n")
            self.proc.stdin.flush()
        except BrokenPipeError:
            # The harness has already ended (a start-up that fails ends it
            # before the first command): the outcome read next says so, with
            # its last lines of standard error.
            pass

    def next_outcome(self, timeout=None):
        """The next ok/err line; events met on the way are kept in self.events."""
        while True:
            item = self._lines.get(timeout=timeout or self.timeout)
            if item is None:
                raise RuntimeError("harness ended; stderr: " + "\n".join(self.stderr_lines[-20:]))
            if "event" in item:
                self.events.append(item)
                continue
            if "exit" in item:
                return ("exit", item["exit"])
            return ("ok", item["ok"]) if "ok" in item else ("err", item["err"])

    def call(self, cmd, args=None, timeout=None, raw_bytes=None):
        with self._calls:
            self.send(cmd, args, raw_bytes)
            return self.next_outcome(timeout)

    def close(self, timeout=30):
        """Ends the input, waits for the harness to stop and returns its exit code."""
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
            except BrokenPipeError:
                pass
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.proc.wait(timeout=timeout)
        processes.stop(self.proc, grace=0)
        if self._tmp:
            self._tmp.cleanup()
        return self.proc.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
