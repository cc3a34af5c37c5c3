#!/usr/bin/env python3
"""Benchmark: the round trip of an automation command ("execute_automation_node"
from the shell's command through the bridge and the native host to the
extension's result and back) alone, and while another user floods the
bridge's port with connections that close at once (p99; goal < 100 ms); also
for the build in $BEFORE when it is set, in the same run. The benchmark
stands in the browser's place on the native host's pipes and answers each
command at once.

Usage: bench_bridge_flood.py <ostrelin-harness> <ostrelin-automation-native-host>"""
import itertools
import json
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "runtime"))
sys.path.insert(0, os.path.join(HERE, "..", "proxy"))
from flood_client import alone_and_flooded  # noqa: E402
from native_host_peer import NativeHost  # noqa: E402
from runtime_fixtures import SLEEPER, Harness, ephemeral_request, fake_browser  # noqa: E402

HARNESS = sys.argv[1] if len(sys.argv) > 1 else "build/bin/ostrelin-harness"
NATIVE_HOST = sys.argv[2] if len(sys.argv) > 2 else "build/bin/ostrelin-automation-native-host"
DEADLINE = "2030-01-01T00:00:00Z"
COMMANDS = itertools.count(1)


def command_trip(h, host):
    """One "execute_automation_node" of session e1, answered by the stand-in
    extension as soon as it arrives."""
    command = f"c{next(COMMANDS)}"
    h.send(
        "execute_automation_node",
        {"sessionId": "e1", "commandId": command, "node": {"type": "page.title"}, "deadlineAt": DEADLINE},
    )
    execute = host.receive()
    host.send({"kind": "result", "sessionId": "e1", "commandId": execute["commandId"], "state": "finished"})
    kind, result = h.next_outcome()
    if kind != "ok" or result.get("commandId") != command:
        raise AssertionError(f"execute_automation_node {command}: {kind} {result}")


def flood_section(harness, native_host, name):
    with tempfile.TemporaryDirectory(prefix="ostrelin-bench-bridge-") as folder:
        sleeper, _ = fake_browser(folder, SLEEPER)
        h = Harness(harness, env={"OSTRELIN_BROWSER_PATH": sleeper})
        host = None
        try:
            status, snapshot = h.call("start_ephemeral_session", {"request": ephemeral_request(folder, "e1")})
            if status != "ok":
                raise AssertionError(f"start_ephemeral_session: {snapshot}")
            host = NativeHost(native_host, h)
            host.pair(h, "e1")
            with open(os.path.join(h.home, "tmp", "ostrelin-automation-bridge.json")) as f:
                port = json.load(f)["port"]
            alone_and_flooded(name, "automation command", port, lambda: command_trip(h, host))
        finally:
            if host:
                host.close()
            h.close()


def main():
    if os.geteuid() != 0:
        print("bridge flood: skipped (playing another user needs root)")
        return 0
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores (latencies suffer under load)")
    before = os.environ.get("BEFORE")
    if before:
        binaries = os.path.join(before, "bin")
        flood_section(
            os.path.join(binaries, "ostrelin-harness"),
            os.path.join(binaries, "ostrelin-automation-native-host"),
            f"bridge flood, build {before}",
        )
    flood_section(HARNESS, NATIVE_HOST, "bridge flood, this build")
    return 0


if __name__ == "__main__":
    sys.exit(main())
