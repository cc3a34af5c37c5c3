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
