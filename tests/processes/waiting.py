"""The one way a Python test waits for something to happen: it asks again
until the answer is true or the time limit passes, never sleeping a fixed
time in place of the condition."""
import time


def wait_until(condition, timeout=15, what=None, step=0.05):
    """Calls `condition()` every `step` seconds until it gives a true value and
    returns that value. When `timeout` seconds pass first, the last (false)
    answer is returned, or, when `what` names the awaited thing, an
    AssertionError "timed out waiting for {what}" is raised."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            break
        time.sleep(step)
    if not value and what is not None:
        raise AssertionError(f"timed out waiting for {what}")
    return value


def settles_to(read, expected, timeout=15, what="the expected value"):
    """Waits until `read()` gives `expected`: the check of a state an action
    brings about, which the program may reach a moment after the action
    returns. Fails as the equality assertion does, with the last value read."""
    last = []

    def reached():
        last[:] = [read()]
        return last[0] == expected

    if not wait_until(reached, timeout):
        raise AssertionError(f"{what}: {last[0]!r} != {expected!r}")
