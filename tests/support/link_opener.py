"""A recording `xdg-open` for tests of outside links: put first on PATH, it
appends one line "<argument count>:<first argument>" per call to its log and
exits with the status it was given."""

import os
import stat


class RecordingOpener:
    def __init__(self, folder, status=0):
        """Writes the opener into `folder`/opener (made here) and its log beside it."""
        self.folder = os.path.join(folder, "opener")
        os.makedirs(self.folder)
        self.log = os.path.join(folder, "opened.log")
        self.exit_with(status)

    def exit_with(self, status):
        """From now on each call exits with `status`."""
        program = os.path.join(self.folder, "xdg-open")
        with open(program, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$#:$1" >> "{self.log}"\nexit {status}\n')
        os.chmod(program, stat.S_IRWXU)

    def path(self, rest=None):
        """A PATH with the opener's folder first, then `rest` (this process's PATH when left out)."""
        return self.folder + ":" + (rest if rest is not None else os.environ.get("PATH", "/usr/bin:/bin"))

    def opened(self):
        """The calls so far, one "<argument count>:<first argument>" each."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return f.read().splitlines()
