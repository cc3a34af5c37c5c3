#!/usr/bin/env python3
"""Benchmark: start-up of the desktop window under Xvfb beside a minimal
WebKitGTK window (one web view, an empty page) started the same way, in the
same run.
  - shown: the program's window is viewable and drawn
  - first page: the window holds the page's first picture (more than one
    colour; the minimal window's empty page is one colour, so its row shows
    the time it was shown; a second minimal row shows a line of text, whose
    first picture waits for WebKit's web process as the program's does)
  - memory: proportional set size (PSS) and resident size (RSS) of the program
    with every process it started (the WebKit web and network processes),
    two seconds after the first page
  - first route's script: the gzip size of the scripts the page loads before
    its first picture (the entry script and the modules it preloads)
Usage: bench_window_start.py OSTRELIN_DESKTOP WEBKIT_MINIMAL_WINDOW WINDOW_PROBE FRONT_END_DIST"""
import gzip
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "xvfb"))
from process_figures import descendants, memory_mb  # noqa: E402
from xvfb_server import start_xvfb, stop  # noqa: E402

DESKTOP, MINIMAL, PROBE, DIST = sys.argv[1:5]
ROUNDS = 3
LIMIT = 60  # seconds a window may take
SETTLE = 2.0


def first_route_script_kb(dist):
    """(gzip KB, file count) of the scripts index.html loads up front: its module
    scripts and module preloads (pages opened later load their own)."""
    with open(os.path.join(dist, "index.html"), encoding="utf-8") as f:
        page = f.read()
    tags = re.findall(r'<script[^>]*\btype="module"[^>]*>|<link[^>]*\brel="modulepreload"[^>]*>', page)
    paths = {match for tag in tags for match in re.findall(r'\b(?:src|href)="/([^"]+)"', tag)}
    total = 0
    for path in paths:
        with open(os.path.join(dist, path), "rb") as f:
            total += len(gzip.compress(f.read(), compresslevel=9))
    return total / 1024, len(paths)


def one_start(argv, display, until):
    with tempfile.TemporaryDirectory(prefix="ostrelin-window-bench-", ignore_cleanup_errors=True) as root:
        env = dict(
            os.environ,
            DISPLAY=display,
            HOME=root,
            XDG_RUNTIME_DIR=os.path.join(root, "run"),
            XDG_DATA_HOME=os.path.join(root, "data"),
            XDG_CACHE_HOME=os.path.join(root, "cache"),
            XDG_CONFIG_HOME=os.path.join(root, "config"),
        )
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        started = time.monotonic()
        proc = subprocess.Popen(
            ["timeout", "-s", "KILL", str(LIMIT + 30), *argv],
            env=env,
            cwd=root,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            start_new_session=True,
        )
        try:
            with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
                child = f.read().split()
            pid = int(child[0]) if child else proc.pid
            for _ in range(200):  # `timeout` forks the program at once
                if child:
                    break
                time.sleep(0.005)
                with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
                    child = f.read().split()
                pid = int(child[0]) if child else proc.pid
            probe = subprocess.run(
                [PROBE, str(pid), str(LIMIT), until], env=env, capture_output=True, text=True, timeout=LIMIT + 10
            )
            times = json.loads(probe.stdout)
            shown = times["shown"] - started if times["shown"] else None
            first = times["content"] - started if times["content"] else shown
            time.sleep(SETTLE)
            pss, rss, by_name = memory_mb(descendants(pid))
            return shown, first, pss, rss, by_name
        finally:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait(timeout=10)


def main():
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores (start times suffer under load)")
    xvfb, display = start_xvfb()
    results, parts = {}, {}
    try:
        one_start([MINIMAL], display, "shown")  # warms the page cache for both
        for name, argv, until in (
            ("minimal WebKitGTK window", [MINIMAL], "shown"),
            ("minimal window, a text", [MINIMAL, "--text"], "content"),
            ("ostrelin-desktop", [DESKTOP], "content"),
        ):
            runs = [one_start(argv, display, until) for _ in range(ROUNDS)]
            parts[name] = runs[-1][4]
            results[name] = [
                statistics.median(r[i] for r in runs if r[i] is not None)
                if any(r[i] is not None for r in runs)
                else float("nan")
                for i in range(4)
            ]
    finally:
        stop(xvfb)
    print(f"{'':26} {'shown s':>8} {'first page s':>13} {'PSS MB':>8} {'RSS MB':>8}   (medians of {ROUNDS})")
    for name, (shown, first, pss, rss) in results.items():
        print(
            f"{name:26} {shown:8.3f} {first:13.3f} {pss:8.0f} {rss:8.0f}   PSS by process: "
            + ", ".join(
                f"{part} {mb:.0f}" for part, mb in sorted(parts[name].items(), key=lambda item: -item[1]) if mb >= 1
            )
        )
    ours, floor = results["ostrelin-desktop"], results["minimal WebKitGTK window"]
    text_page = results["minimal window, a text"]
    script_kb, scripts = first_route_script_kb(DIST)
    print(f"first route's script {script_kb:.0f} KB gzip in {scripts} file(s) (goal: under 150 KB)")
    print(
        f"first page {ours[1]:.3f} s: {ours[1] / floor[1]:.2f}x the minimal window's shown window, "
        f"{ours[1] / text_page[1]:.2f}x its first page of text (goal: within 1.2x); memory "
        f"{ours[2] / floor[2]:.2f}x the minimal window's PSS, {ours[3] / floor[3]:.2f}x its RSS (goal: within 1.2x)"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
