"""A restore of a large profile cut off by killing ostrelin-harness, at every
step of the folder work and at moments taken from the clock: after the next
start the account's profile is whole, either the one it replaced or the
restored one, and nothing the restore made is left beside it."""
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "processes"))
sys.path.insert(0, os.path.join(HERE, "..", "runtime"))
from harness_client import Harness  # noqa: E402
import processes  # noqa: E402
from profile_sync import SyncService  # noqa: E402
from runtime_fixtures import account_request, fake_browser  # noqa: E402

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
ACCOUNT = str(uuid.uuid4())
LOOSE_IN_DEFAULT = 1200  # local files moved one by one
LOOSE_AT_TOP = 600
CACHE_FILES = 600  # moved with their folder


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(content)


def make_old_profile(profile):
    """Synced data of its own and 2,400 local files: loose ones, moved one by
    one, and a whole folder, moved at once."""
    write(os.path.join(profile, "Default", "Cookies"), "old cookies")
    write(os.path.join(profile, "Default", "Local Storage", "leveldb", "000003.log"), "old local storage")
    write(os.path.join(profile, "ostrelin-cookies.json"), '{"cookies":[],"version":1}')
    for i in range(LOOSE_IN_DEFAULT):
        write(os.path.join(profile, "Default", f"local-{i:05}"), f"default {i}")
    for i in range(LOOSE_AT_TOP):
        write(os.path.join(profile, f"top-{i:05}"), f"top {i}")
    for i in range(CACHE_FILES):
        write(os.path.join(profile, "Default", "Cache", "Cache_Data", f"f_{i:06x}"), f"cache {i}")


def make_new_profile(profile):
    write(os.path.join(profile, "Default", "Cookies"), "new cookies")
    write(os.path.join(profile, "ostrelin-cookies.json"), '{"cookies":[{"name":"n"}],"version":1}')
    for i in range(1000):
        write(
            os.path.join(profile, "Default", "IndexedDB", "https_site_0.indexeddb.leveldb", f"{i:06}.ldb"),
            f"record {i} " * 100,
        )


def manifest(profile):
    """Every entry below `profile`: relative path to a digest of its content
    (None for a folder)."""
    out = {}
    for root, folders, files in os.walk(profile):
        for name in folders:
            out[os.path.relpath(os.path.join(root, name), profile)] = None
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                out[os.path.relpath(os.path.join(root, name), profile)] = hashlib.sha1(f.read()).hexdigest()
    return out


class RestoreKillTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = SyncService()
        cls.env = cls.service.env
        # In memory where the machine has it: the restore flushes the whole
        # file system it writes to, which on a busy disk is slow and tells
        # nothing about a kill.
        memory = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
        cls.tmp = tempfile.TemporaryDirectory(prefix="ostrelin-restore-kill-", dir=memory)
        # The service holds revision 1, committed from another profile.
        with Harness(BINARY, env=cls.env) as harness:
            source = os.path.join(cls.tmp.name, "source", "user-data")
            make_new_profile(source)
            committed = cls.service.commit(harness, ACCOUNT, source)
            assert committed == ("ok", 1), committed
        cls.template = os.path.join(cls.tmp.name, "template")
        make_old_profile(cls.template)
        cls.old = manifest(cls.template)
        # The profile a restore that nothing cuts off makes, and how long it takes.
        home, profile = cls.prepare()
        with Harness(BINARY, env=cls.env, home=home) as harness:
            began = time.monotonic()
            restored = harness.call("restore_account_user_data", cls.arguments(profile))
            cls.duration = time.monotonic() - began
            assert restored == ("ok", None), restored
        cls.new = manifest(profile)
        shutil.rmtree(home)
        assert cls.new != cls.old

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.tmp.cleanup()

    @classmethod
    def prepare(cls):
        """A fresh home whose account profile is the old one (hard links to the
        template: the restore only moves and removes files), already at revision
        1, so the replaced profile is dropped after the swap."""
        home = tempfile.mkdtemp(prefix="home-", dir=cls.tmp.name)
        profile = os.path.join(home, "data", "com.ostrelin.desktop", "accounts", ACCOUNT, "user-data")
        os.makedirs(os.path.dirname(profile))
        subprocess.run(["cp", "-al", cls.template, profile], check=True)
        write(os.path.join(os.path.dirname(profile), ".user-data-sync-state"), "1")
        return home, profile

    @classmethod
    def arguments(cls, profile):
        return cls.service.restore_arguments(ACCOUNT, profile, 1)

    def killed_start(self, home, stop):
        """A harness that kills itself at `stop` while it starts up."""
        with Harness(BINARY, env=dict(self.env, OSTRELIN_TEST_RESTORE_STOP=stop), home=home) as harness:
            self.assertEqual(harness.proc.wait(timeout=60), -signal.SIGKILL)

    def assert_whole_after_next_start(self, home, profile, label):
        with Harness(BINARY, env=self.env, home=home) as harness:
            self.assertEqual(harness.call("health")[0], "ok", label)
        found = manifest(profile)
        self.assertTrue(found == self.old or found == self.new, f"{label}: the profile is neither the old nor the new")
        folder = os.path.dirname(profile)
        left = sorted(name for name in os.listdir(folder) if name not in ("user-data", ".user-data-sync-state"))
        self.assertEqual(left, [], label)
        with open(os.path.join(folder, ".user-data-sync-state")) as f:
            self.assertEqual(f.read(), "1", label)
        return "new" if found == self.new else "old"

    def test_killed_at_each_step_then_started_again(self):
        # (where the restore is killed, where the recovery at the next start is
        # killed too, which profile is left)
        cases = [
            ("journal", None, "old"),
            ("unpacked", None, "old"),
            ("filtered", None, "old"),
            ("moved:1", None, "old"),
            (f"moved:{LOOSE_IN_DEFAULT + 100}", None, "old"),
            (f"moved:{LOOSE_IN_DEFAULT + 100}", "returned:600", "old"),
            ("sorted", None, "new"),
            ("sorted", "backed-up", "new"),
            ("backed-up", None, "new"),
            ("swapped", None, "new"),
            ("backup-dropped", None, "new"),
            ("state-written", None, "new"),
        ]
        for stop, recovery_stop, left in cases:
            with self.subTest(stop=stop, recovery_stop=recovery_stop):
                home, profile = self.prepare()
                with Harness(BINARY, env=dict(self.env, OSTRELIN_TEST_RESTORE_STOP=stop), home=home) as harness:
                    harness.send("restore_account_user_data", self.arguments(profile))
                    self.assertEqual(harness.proc.wait(timeout=120), -signal.SIGKILL)
                if recovery_stop:
                    self.killed_start(home, recovery_stop)
                self.assertEqual(self.assert_whole_after_next_start(home, profile, stop), left)
                shutil.rmtree(home)

    def test_killed_from_outside_at_moments_through_the_restore(self):
        for share in (0.1, 0.35, 0.6, 0.85):
            with self.subTest(share=share):
                home, profile = self.prepare()
                harness = Harness(BINARY, env=self.env, home=home)
                try:
                    harness.send("restore_account_user_data", self.arguments(profile))
                    time.sleep(self.duration * share)
                    processes.signal_group(harness.proc, signal.SIGKILL)
                    harness.proc.wait(timeout=60)
                finally:
                    harness.close()
                self.assert_whole_after_next_start(home, profile, f"{share:.0%} through")
                shutil.rmtree(home)

    def test_a_start_finishes_a_restore_cut_off_while_the_program_ran(self):
        # The journal appears after this harness started up: only the
        # account's start can find it. The browser stand-in runs until
        # stopped; its cookie session ends at once (the import is only logged).
        home, profile = self.prepare()
        scripts = tempfile.TemporaryDirectory(prefix="ostrelin-restore-kill-browser-")  # not on a noexec mount
        self.addCleanup(scripts.cleanup)
        browser, _ = fake_browser(
            scripts.name,
            'case " $* " in *" --remote-debugging-pipe "*) exit 0 ;; esac\n' "exec sleep {marker}",
            "restore-kill-browser",
        )
        env = dict(self.env, OSTRELIN_BROWSER_PATH=browser)
        with Harness(BINARY, env=env, home=home) as running:
            with Harness(BINARY, env=dict(env, OSTRELIN_TEST_RESTORE_STOP="moved:600"), home=home) as cut_off:
                cut_off.send("restore_account_user_data", self.arguments(profile))
                self.assertEqual(cut_off.proc.wait(timeout=120), -signal.SIGKILL)
            folder = os.path.dirname(profile)
            self.assertIn(".user-data-restore.journal", os.listdir(folder))
            request = account_request(running.data_dir, ACCOUNT)
            self.assertEqual(request["userDataPath"], profile)
            status, answer = running.call("start_account", {"request": request})
            self.assertEqual(status, "ok", answer)
            self.assertEqual(sorted(n for n in os.listdir(folder) if n.startswith(".user-data-restore")), [])
            names = os.listdir(profile) + os.listdir(os.path.join(profile, "Default"))
            loose = [name for name in names if name.startswith(("top-", "local-"))]
            self.assertEqual(len(loose), LOOSE_AT_TOP + LOOSE_IN_DEFAULT)
            self.assertEqual(running.call("stop_account", {"accountId": ACCOUNT})[1]["status"], "stopped")
        shutil.rmtree(home)


if __name__ == "__main__":
    unittest.main(verbosity=2)
