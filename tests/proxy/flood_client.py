"""Another user's connect-and-close flood of a listener, for the flood test
and the benchmarks: the client, a Python program of its own run as
`python3 -c CONNECT_AND_CLOSE PORT SECONDS`; `Flood`, which runs several as
uid 4242; and the round trips of an established connection measured while
it lasts."""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "processes"))
import processes  # noqa: E402

# Another user's client: connects to the port given first, sends one byte and
# closes, again and again for the seconds given second; says "flooding" once
# under way and how many connections it made at the end.
CONNECT_AND_CLOSE = """
import socket, sys, time
port, deadline, made = int(sys.argv[1]), time.monotonic() + float(sys.argv[2]), 0
while time.monotonic() < deadline:
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as sock:
            sock.sendall(b"x")
    except OSError:
        pass
    made += 1
    if made == 50:
        print("flooding", flush=True)
print(made, flush=True)
"""

OTHER_USER = ["setpriv", "--reuid=4242", "--regid=4242", "--clear-groups"]


class Flood:
    """`clients` connect-and-close clients of uid 4242 flooding `port` for
    `seconds`, each under way once made."""

    def __init__(self, port, seconds, clients=4):
        self.seconds = seconds
        self.procs = []
        try:
            for _ in range(clients):
                self.procs.append(
                    processes.start(
                        OTHER_USER + [sys.executable, "-c", CONNECT_AND_CLOSE, str(port), str(seconds)],
                        seconds + 60,
                        stdout=subprocess.PIPE,
                        text=True,
                    )
                )
            for proc in self.procs:
                proc.stdout.readline()
        except BaseException:
            self.stop()
            raise

    def rate(self):
        """Connections a second, once the flood has ended."""
        return sum(int(proc.stdout.readline() or 0) for proc in self.procs) / self.seconds

    def stop(self):
        for proc in self.procs:
            processes.stop(proc, grace=0)


QUIET_SECONDS = 3
FLOOD_SECONDS = 10
TRIP_INTERVAL = 0.005


def timed_trips(trip, seconds):
    """Times (seconds) of `trip()`, one due every TRIP_INTERVAL for `seconds`.
    Each counts from when it was due, not from when a stalled one before it
    let it start, so a stall weighs as long as it lasts."""
    times = []
    first = time.perf_counter()
    while (due := first + len(times) * TRIP_INTERVAL) < first + seconds:
        if (ahead := due - time.perf_counter()) > 0:
            time.sleep(ahead)
        trip()
        times.append(time.perf_counter() - due)
    return times


def summary(times):
    cuts = statistics.quantiles(times, n=100)
    return (
        f"p50 {cuts[49] * 1000:.2f} ms, p99 {cuts[98] * 1000:.2f} ms, max {max(times) * 1000:.2f} ms "
        f"({len(times)} trips due every {TRIP_INTERVAL * 1000:.0f} ms)"
    )


def alone_and_flooded(name, what, port, trip):
    """Prints the times of `trip()` (one round trip of `what`) for
    QUIET_SECONDS alone, then for FLOOD_SECONDS while another user floods
    `port` (goal p99 < 100 ms)."""
    quiet = timed_trips(trip, QUIET_SECONDS)
    flood = Flood(port, FLOOD_SECONDS + 2)
    try:
        flooded = timed_trips(trip, FLOOD_SECONDS)
        rate = flood.rate()
    finally:
        flood.stop()
    print(f"{name}: {what} alone: {summary(quiet)}")
    print(
        f"{name}: {what} during another user's connect-and-close flood (about {rate:.0f} a second): "
        f"{summary(flooded)} (goal p99 < 100 ms)"
    )
