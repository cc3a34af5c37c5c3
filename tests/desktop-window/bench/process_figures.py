"""What the benchmarks read of running processes from /proc: a process tree,
its memory (PSS, RSS) and its wake-ups (context switches of every thread) and
CPU time over a span."""

import os
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def descendants(pid):
    """`pid` and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        queue.extend(children.get(current, []))
    return found


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def memory_mb(pids):
    """(PSS, RSS, PSS by process name) in MB over `pids`."""
    pss = rss = 0
    by_name = {}
    for process in pids:
        try:
            name = name_of(process)
            with open(f"/proc/{process}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                        by_name[name] = by_name.get(name, 0) + int(line.split()[1]) / 1024
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
        except OSError:
            pass
    return pss / 1024, rss / 1024, by_name


def _counters(pids):
    """Per thread (pid, process name, thread name): context switches; and the
    CPU ticks of all of `pids`."""
    switches, ticks = {}, 0
    for pid in pids:
        process = name_of(pid)
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])  # utime, stime
            threads = os.listdir(f"/proc/{pid}/task")
        except (OSError, IndexError, ValueError):
            continue
        for thread in threads:
            try:
                with open(f"/proc/{pid}/task/{thread}/comm") as f:
                    thread_name = f.read().strip()
                with open(f"/proc/{pid}/task/{thread}/status") as f:
                    status = f.read()
            except OSError:
                continue
            count = sum(
                int(line.split()[1])
                for line in status.splitlines()
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"))
            )
            switches[(pid, process, thread, thread_name)] = count
    return switches, ticks


def wakeups(pids_now, seconds):
    """Wake-ups a second of the processes `pids_now()` names (asked at the start
    and the end, so processes that come and go count while they live), over
    `seconds`: (total, CPU percent of one core, {process/thread name: rate}),
    the threads named by process and thread name, summed."""
    before, ticks_before = _counters(pids_now())
    time.sleep(seconds)
    after, ticks_after = _counters(pids_now())
    by_thread = {}
    for key, count in after.items():
        rate = (count - before.get(key, 0)) / seconds
        name = f"{key[1]}/{key[3]}"
        by_thread[name] = by_thread.get(name, 0) + rate
    total = sum(by_thread.values())
    cpu = 100 * max(ticks_after - ticks_before, 0) / CLOCK_TICKS / seconds
    return total, cpu, by_thread


def top(rates, least=0.5, most=6):
    """The largest entries of a {name: rate} table as text."""
    rows = sorted(rates.items(), key=lambda item: -item[1])
    return ", ".join(f"{name} {rate:.1f}" for name, rate in rows[:most] if rate >= least)
