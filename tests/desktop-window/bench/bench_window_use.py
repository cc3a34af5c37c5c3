#!/usr/bin/env python3
"""Benchmark: the window as a user lives with it, each figure beside its floor
measured in the same run. The program runs under Xvfb, driven through
WebKitWebDriver, signed in to the service stand-in (on a free port, with the
build's demo certificate) with three accounts whose browsers are Debian's
Chromium with the automation extension.
  - typing: twenty keys 15 ms apart until the last shows, in the sign-in
    e-mail and password and in the account search, beside a bare input on the
    same page (bench/typing_figures.py)
  - idle wake-ups a second (context switches of every thread) and CPU of the
    program's own processes (the window, its web and network processes) at the
    sign-in page, signed in with nothing running, and with three account
    browsers running (their native hosts on a line of their own); the floor is
    a minimal WebKitGTK window (bench/minimal_window.cpp) left alone
  - PSS of the program's own processes after opening every page once, beside
    the minimal window's
  - PSS over start/stop cycles of one account (CYCLES, default 20)
  - "本地启动" to the browser's window mapped, with and without a restore of
    the profile first, beside the same Chromium (the browser path the program
    is given) with the same switches started directly; where the time goes
    (the service's requests, the browsers started, in order)
  - "停止" to the row stopped, the profile committed and the lease given back,
    beside Chromium's own exit after SIGTERM plus `tar -czf` of the profile;
    where the time goes
The build may be another checkout's (an earlier one, for a before/after in one
run): its browser wrapper and extension are taken from the sources it was
built from, and a program that does not take its service port at run time
finds the stand-in at the build's fixed demo port.
Usage: bench_window_use.py OSTRELIN_DESKTOP WEBKIT_MINIMAL_WINDOW WINDOW_PROBE BUILD_FOLDER"""

import json
import os
import re
import shutil
import signal
import ssl
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(HERE, ".."))
from bench_service import serve_member  # noqa: E402
from demo_service import PageSteps  # noqa: E402
from desktop_session import DesktopSessionTest, wait_until  # noqa: E402
from typing_figures import typing_line  # noqa: E402
from process_figures import CLOCK_TICKS, descendants, memory_mb, name_of, top, wakeups  # noqa: E402
from xvfb_server import start_xvfb, stop  # noqa: E402

DESKTOP, MINIMAL, PROBE, BUILD = (os.path.abspath(path) for path in sys.argv[1:5])


def built_from(build):
    """The source folder `build` was configured from (this checkout when unknown)."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    return line.rstrip("\n").partition("=")[2]
    except OSError:
        pass
    return REPO


SOURCES = built_from(BUILD)
# The automation extension's folder in that checkout (it moved once).
EXTENSION = next(
    path
    for path in (os.path.join(SOURCES, "automation-extension"), os.path.join(SOURCES, "tests", "extension"), "")
    if not path or os.path.isdir(path)
)
CYCLES = int(os.environ.get("CYCLES", "20"))
# The sections to run (all by default): typing, idle, pages, browsers, start, cycles.
SECTIONS = set(os.environ.get("SECTIONS", "typing,idle,pages,browsers,start,cycles").split(","))
ROUNDS = 3  # starts and stops measured, medians
SETTLE = 12.0  # seconds left alone before an idle span (the sign-in form rests its caret after 10)
SPAN = 20.0  # seconds of an idle span
OWNER = "bench.owner@window.example"
ACCOUNTS = ("甲账号", "乙账号", "丙账号")
CATALOG = [{"name": "TikTok", "icon": "", "url": "https://www.tiktok.com/", "recommended": True, "aliases": []}]
WINDOW_PROCESSES = {"ostrelin-deskto", "WebKitWebProces", "WebKitNetworkPr"}
PAGES = (
    "accounts", "accounts/new", "accounts/{account}", "accounts/{account}/edit", "accounts/{account}/automation",
    "media", "contents", "contents/new", "platforms", "remote", "proxies", "members", "audit", "automation",
    "automation/scripts", "automation/publications", "automation/scripts/new", "automation/recordings",
    "collected-contents", "collected-contents/users", "platform-catalog", "browser-extensions", "about",
    "integrations",
)  # fmt: skip


def own(pid):
    """The program's own processes below `pid`: not its browsers, not their native hosts."""
    return [p for p in descendants(pid) if name_of(p) in WINDOW_PROCESSES]


def native_hosts(pid):
    return [p for p in descendants(pid) if name_of(p).startswith("ostrelin-automa")]


def idle(pids_now, label, floor=None):
    total, cpu, rates = wakeups(pids_now, SPAN)
    beside = f" | floor {floor[0]:.1f}/s, CPU {floor[1]:.2f} %" if floor else ""
    print(f"{label:34} {total:7.1f} wake-ups/s, CPU {cpu:5.2f} %{beside}   [{top(rates)}]", flush=True)
    return total, cpu


def median(values):
    return statistics.median(values) if values else float("nan")


class Window(PageSteps, DesktopSessionTest):
    """The program under WebKitWebDriver, set up as the signed-in window tests set it up."""

    desktop = DESKTOP

    @classmethod
    def prepare_home(cls, root):
        organization, cls.accounts = serve_member(
            cls, DESKTOP, BUILD, OWNER, "基准团队", [{"displayName": name, "platform": "TikTok"} for name in ACCOUNTS]
        )
        cls.service.set_data({"storageBase": cls.service.http_url(), "platformCatalog": {organization: CATALOG}})
        cls.env["OSTRELIN_BROWSER_PATH"] = os.path.join(SOURCES, "tests", "browser-wrapper", "chromium")
        cls.env["OSTRELIN_AUTOMATION_EXTENSION_PATH"] = EXTENSION
        cls.env["OSTRELIN_AUTOMATION_NATIVE_HOST_PATH"] = os.path.join(
            os.path.dirname(DESKTOP), "ostrelin-automation-native-host"
        )
        cls.root = root

    def measure(self):
        """Placeholder method name, so that an instance can be made outside a test run."""

    def program_pid(self):
        driver = self.driver.pid
        return next(p for p in descendants(driver) if name_of(p) == "ostrelin-deskto")

    def row_action(self, account):
        return self.script(
            "const row = [...document.querySelectorAll('tr')].find(r => [...r.querySelectorAll('button')]"
            ".some(b => b.textContent.trim() === arguments[0]));"
            "const b = row && row.querySelector('td:last-child button'); return b && b.textContent.trim()",
            account,
        )

    def press_row_action(self, account, shown):
        """Presses the row's action, which reads `shown`; answers the monotonic time of the press that
        took. The list is drawn again after every start and stop, and a press on a row that was just
        replaced does nothing: then it is pressed again."""
        for _ in range(10):
            pressed = time.monotonic()
            self.script(
                "const row = [...document.querySelectorAll('tr')].find(r => [...r.querySelectorAll('button')]"
                ".some(b => b.textContent.trim() === arguments[0])); row.querySelector('td:last-child button').click()",
                account,
            )
            try:
                wait_until(lambda: self.row_action(account) != shown, 3, "the row to take the press")
                return pressed
            except AssertionError:
                continue
        raise AssertionError(f"{account}: the row's action stays {shown}")

    def browser_pid(self, account_id):
        """The account browser's main process (not a helper, not the cookie session's)."""
        for pid in descendants(self.program_pid()):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    line = f.read().split(b"\0")
            except OSError:
                continue
            text = b" ".join(line)
            if f"accounts/{account_id}/user-data".encode() in text and b"--type=" not in text:
                if b"--headless" not in text and name_of(pid).startswith("chrom"):
                    return pid, [part.decode() for part in line if part]
        return None

    def service_account(self, account_id):
        return next(a for a in self.service.data()["accounts"] if a["id"] == account_id)

    def revision(self, account_id):
        return self.service_account(account_id).get("currentUserDataRevision") or 0

    def open_accounts(self):
        self.script("location.hash = '#/accounts'")
        wait_until(lambda: self.row_action(ACCOUNTS[0]) in ("本地启动", "停止"), 60, "the account list")

    def start(self, index, steps=None):
        """Starts an account from its row; seconds until its browser's window is mapped, its pid and argv.
        With a list as `steps`, adds to it where the time went: ms after the click, what happened."""
        account, account_id = ACCOUNTS[index], self.accounts[index]
        wait_until(lambda: self.row_action(account) == "本地启动", 120, f'"本地启动" on {account}')
        since = len(self.service.received())
        self.mark()
        marked = time.monotonic()
        booted = time.clock_gettime(time.CLOCK_BOOTTIME) - time.monotonic()
        leases = f"/api/v1/accounts/{account_id}/leases"
        for _ in range(5):
            # A press that finds a lease record of the last stop still stored resumes that lease, which
            # the service no longer knows, and starts nothing: then the row is pressed again.
            asked = len(self.service.received())
            started = self.press_row_action(account, "本地启动")
            acquired = lambda: any(r["path"] == leases for r in self.service.received()[asked:])  # noqa: E731
            again = lambda: self.row_action(account) == "本地启动" and not acquired()  # noqa: E731
            if wait_until(lambda: (acquired() and "acquired") or (again() and "again"), 30, "a lease") == "acquired":
                break
        booted += started
        browsers = {}

        def found():
            browsers.update(chromium_starts(self.program_pid(), account_id, booted))
            return self.browser_pid(account_id)

        try:
            browser = wait_until(found, 120, f"the browser of {account}")
        except AssertionError:
            shown = self.script(
                "return [...document.querySelectorAll('[role=alert], [role=status], [role=dialog], tr')]"
                ".map(e => e.innerText).join(' | ')"
            )
            print(shown, file=sys.stderr)
            for request in self.service.received()[since:]:
                answer = request.get("answer") or {}
                print(request["method"], request["path"], answer.get("status"), file=sys.stderr)
            raise
        mapped = window_mapped(browser[0], self.env)
        wait_until(lambda: self.row_action(account) == "停止", 120, f'"停止" on {account}')
        if steps is not None:
            requests = self.service.received()[since:]
            clicked = requests[0]["atMs"] + (started - marked) * 1000  # the mark was sent just before
            for request in requests[1:]:
                path = request["path"].replace("/api/v1", "").replace(account_id, "{id}")
                steps.append((request["atMs"] - clicked, f"{request['method']} {path}"))
            steps.extend((ms, what) for what, ms in browsers.items())
            steps.append(((mapped - started) * 1000, "the browser's window is mapped"))
            steps.sort()
        return mapped - started, browser[0], browser[1]

    def mark(self):
        """A request the stand-in logs: where a timeline begins."""
        context = ssl.create_default_context(cafile=self.service.ca_file)
        try:
            urllib.request.urlopen(self.service.https_url("/bench-mark"), context=context, timeout=10).close()
        except urllib.error.HTTPError:
            pass

    def stop(self, index, steps=None):
        """Stops an account from its row; seconds until the row offers a start again with the profile committed
        and the lease given back (a start pressed before that finds the lease being released). With a list as
        `steps`, adds to it where the time went: ms after the click, what happened."""
        account, account_id = ACCOUNTS[index], self.accounts[index]
        before = self.revision(account_id)
        since = len(self.service.received())
        self.mark()
        marked = time.monotonic()
        booted = time.clock_gettime(time.CLOCK_BOOTTIME) - time.monotonic()
        browser = self.browser_pid(account_id)
        started = self.press_row_action(account, "停止")
        booted += started
        browsers, ended = {}, []

        def done():
            browsers.update(chromium_starts(self.program_pid(), account_id, booted))
            if browser and not ended and not os.path.exists(f"/proc/{browser[0]}/cmdline"):
                ended.append((time.monotonic() - started) * 1000)
            return (
                self.row_action(account) == "本地启动"
                and self.revision(account_id) > before
                and self.service_account(account_id)["state"] == "available"
            )

        wait_until(done, 180, f"{account} stopped and committed")
        seconds = time.monotonic() - started
        if steps is not None:
            requests = self.service.received()[since:]
            clicked = requests[0]["atMs"] + (started - marked) * 1000
            for request in requests[1:]:
                path = re.sub(r"/leases/[0-9a-f-]+", "/leases/{lease}", request["path"].replace("/api/v1", ""))
                steps.append((request["atMs"] - clicked, f"{request['method']} {path.replace(account_id, '{id}')}"))
            steps.extend((ms, what) for what, ms in browsers.items())
            steps.extend((ms, "the account's Chromium has ended (seen)") for ms in ended)
            steps.append((seconds * 1000, "the row offers 本地启动, committed and released"))
            steps.sort()
        return seconds


def chromium_starts(program, account_id, booted):
    """{what: ms after `booted`} of the Chromium main processes the program runs for the account."""
    starts = {}
    for pid in descendants(program):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                line = f.read().replace(b"\0", b" ")
            with open(f"/proc/{pid}/stat") as f:
                began = int(f.read().rsplit(")", 1)[1].split()[19]) / CLOCK_TICKS
        except (OSError, IndexError, ValueError):
            continue
        if name_of(pid).startswith("chrome_crashpad"):
            continue  # the crash handler each Chromium starts
        if f"accounts/{account_id}/user-data".encode() in line and b"--type=" not in line:
            kind = "a headless Chromium (cookies)" if b"--headless" in line else "the account's Chromium"
            starts[f"{kind} started, pid {pid}"] = (began - booted) * 1000
    return starts


def window_mapped(pid, env):
    """The monotonic time at which the window of `pid` was first drawn."""
    probe = subprocess.run([PROBE, str(pid), "60", "shown"], env=env, capture_output=True, text=True, timeout=70)
    shown = json.loads(probe.stdout)["shown"]
    if shown is None:
        raise RuntimeError(f"no window of process {pid}")
    return shown


def direct_chromium(argv, env, profile):
    """The floor of a start and of a stop: the same browser with the same
    switches, started directly (its window mapped) and ended with SIGTERM;
    plus `tar -czf` of the profile as the floor of packing it. The browser is
    the path the program is given (a wrapper passes its own switches again,
    which changes nothing), so both pay the same way into Chromium."""
    started = time.monotonic()
    browser = subprocess.Popen(
        [env["OSTRELIN_BROWSER_PATH"], *argv[1:]],
        env=env,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        start_new_session=True,
    )
    try:
        mapped = window_mapped(browser.pid, env) - started
        ending = time.monotonic()
        browser.send_signal(signal.SIGTERM)
        browser.wait(timeout=30)
        ended = time.monotonic() - ending
    finally:
        try:
            os.killpg(browser.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        browser.wait()
    with tempfile.TemporaryDirectory() as folder:
        packing = time.monotonic()
        subprocess.run(["tar", "-czf", os.path.join(folder, "p.tar.gz"), "-C", profile, "."], check=False)
        packed = time.monotonic() - packing
    return mapped, ended, packed


def minimal_window_floor():
    """Idle wake-ups and CPU of the minimal window, and its PSS. It runs on a
    display of its own before the program starts: PSS splits the pages of the
    libraries that both load between them, so a floor read beside the running
    program would look smaller than the same window alone, while the program's
    figures are read with no minimal window beside it."""
    xvfb, display = start_xvfb()
    try:
        return minimal_window_figures(dict(os.environ, DISPLAY=display))
    finally:
        stop(xvfb)


def minimal_window_figures(env):
    window = subprocess.Popen(
        [MINIMAL], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True
    )
    try:
        window_mapped(window.pid, env)
        time.sleep(SETTLE)
        total, cpu, rates = wakeups(lambda: descendants(window.pid), SPAN)
        pss = memory_mb(descendants(window.pid))[0]
        print(f"{'minimal WebKitGTK window, idle':34} {total:7.1f} wake-ups/s, CPU {cpu:5.2f} %   [{top(rates)}]")
        return total, cpu, pss
    finally:
        os.killpg(window.pid, signal.SIGKILL)
        window.wait()


def run(window, floor):
    pid = window.program_pid()

    window.wait_for_text("登录 Ostrelin")
    if "typing" in SECTIONS:
        print(typing_line(window, "typing, sign-in e-mail", "input[autocomplete=username]", wait_until), flush=True)
        print(typing_line(window, "typing, sign-in password", "input[type=password]", wait_until), flush=True)
    if "idle" in SECTIONS:
        time.sleep(SETTLE)
        idle(lambda: own(pid), "sign-in page, idle", floor)

    window.sign_in(OWNER, window.password)
    window.wait_for_text("全部账号")
    if "typing" in SECTIONS:
        print(typing_line(window, "typing, account search", ".search-field-input", wait_until), flush=True)
    if "idle" in SECTIONS:
        time.sleep(SETTLE)
        idle(lambda: own(pid), "signed in, nothing running", floor)
    if "pages" in SECTIONS:
        pages(window, pid, floor)
    if "browsers" in SECTIONS:
        browsers(window, pid, floor)
    if "start" in SECTIONS:
        starts_and_stops(window)
    if "cycles" in SECTIONS:
        cycles(window, pid)


def pages(window, pid, floor):
    for page in PAGES:
        window.script(f"location.hash = '#/{page.format(account=window.accounts[0])}'")
        wait_until(lambda: window.script("return document.readyState") == "complete", 30, page)
        time.sleep(1.5)
    time.sleep(SETTLE)
    pss, parts = settled_pss(pid)
    print(
        f"{'PSS after every page once':34} {pss:7.0f} MB | floor {floor[2]:.0f} MB: {pss / floor[2]:.2f}x   [{parts}]",
        flush=True,
    )


def settled_pss(pid):
    """The median of three readings five seconds apart (the page's heap grows and shrinks with its
    collections), and the last reading's PSS by process as text."""
    readings = []
    for _ in range(3):
        pss, _, by_name = memory_mb(own(pid))
        readings.append(pss)
        time.sleep(5)
    return median(readings), ", ".join(f"{name} {mb:.0f}" for name, mb in sorted(by_name.items()))


def browsers(window, pid, floor):
    window.open_accounts()
    for index in range(len(ACCOUNTS)):
        window.start(index)
    time.sleep(SETTLE)
    idle(lambda: own(pid), "three browsers running", floor)
    idle(lambda: native_hosts(pid), "  their native hosts")
    for index in range(len(ACCOUNTS)):
        window.stop(index)


def starts_and_stops(window):
    window.open_accounts()
    starts, stops, argv, steps, stop_steps = [], [], None, [], []
    for _ in range(ROUNDS):
        steps.clear()
        stop_steps.clear()
        seconds, _, argv = window.start(0, steps)
        starts.append(seconds)
        stops.append(window.stop(0, stop_steps))
    print("  where the time of the last start went (ms after the click):")
    for ms, what in steps:
        print(f"    {ms:6.0f}  {what}")
    print("  where the time of the last stop went (ms after the click):")
    for ms, what in stop_steps:
        print(f"    {ms:6.0f}  {what}")
    restored = []
    profile = os.path.join(window.root, "data", "com.ostrelin.desktop", "accounts", window.accounts[0])
    for _ in range(ROUNDS):
        shutil.rmtree(profile, ignore_errors=True)  # a new machine: the profile comes from the service
        steps.clear()
        seconds, _, _ = window.start(0, steps)
        restored.append(seconds)
        window.stop(0)
    floors = [direct_chromium(argv, window.env, os.path.join(profile, "user-data")) for _ in range(ROUNDS)]
    direct = median([f[0] for f in floors])
    own_exit = median([f[1] for f in floors])
    packing = median([f[2] for f in floors])
    print(
        f"{'本地启动 to the window mapped':34} {median(starts):7.2f} s | floor {direct:.2f} s: "
        f"{median(starts) / direct:.2f}x (medians of {ROUNDS})"
    )
    print(
        f"{'  the first after a restore':34} {median(restored):7.2f} s | floor {direct:.2f} s: "
        f"{median(restored) / direct:.2f}x"
    )
    print(
        f"{'停止 to stopped, committed, released':34} {median(stops):7.2f} s | floor {own_exit + packing:.2f} s "
        f"(Chromium's exit {own_exit:.2f} + tar -czf {packing:.2f}): {median(stops) / (own_exit + packing):.2f}x"
    )
    print("  where the time of the last start after a restore went (ms after the click):")
    for ms, what in steps:
        print(f"    {ms:6.0f}  {what}")


def cycles(window, pid):
    window.open_accounts()
    window.start(0)
    window.stop(0)
    time.sleep(SETTLE)
    before, parts_before = settled_pss(pid)
    for _ in range(CYCLES):
        window.start(0)
        window.stop(0)
    time.sleep(SETTLE)
    after, parts_after = settled_pss(pid)
    print(
        f"{f'PSS over {CYCLES} start/stop cycles':34} {before:7.0f} -> {after:.0f} MB "
        f"({(after - before) / max(CYCLES, 1):+.2f} MB a cycle)   [{parts_before} -> {parts_after}]",
        flush=True,
    )


def main():
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores (figures suffer under load)", flush=True)
    floor = minimal_window_floor()
    window = Window("measure")
    try:
        Window.setUpClass()
        run(window, floor)
    finally:
        Window.doClassCleanups()
    return 0


if __name__ == "__main__":
    sys.exit(main())
