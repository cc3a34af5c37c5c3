"""Shared helpers of the automation tests."""
import datetime


def deadline_in(seconds):
    """An "execute_automation_node" deadline this many seconds from now (ISO-8601, UTC)."""
    moment = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=seconds)
    return moment.isoformat(timespec="milliseconds").replace("+00:00", "Z")


# The program gives up waiting for a pairing after about 20 seconds. On a busy
# machine a browser may start and load its extension later than that; it then
# still pairs, so the wait is asked again, up to this many times in all.
PAIRING_WAITS = 4


# These tests start an account browser as the front end would, but without its
# lease keeper. The program stops a browser whose lease went a minute without
# renewal, which a long test on a busy machine outlasts: the lease is made
# longer than any test here.
UNRENEWED_LEASE = {"OSTRELIN_TEST_LEASE_MS": str(30 * 60 * 1000)}


def wait_paired(h, session):
    """Waits for the extension of `session` to pair with the harness `h`:
    ("ok", None), or the last answer of "wait_automation_session"."""
    for _ in range(PAIRING_WAITS):
        answer = h.call("wait_automation_session", {"sessionId": session}, timeout=60)
        if answer[0] != "err" or answer[1].get("code") != "AUTOMATION_PAIRING_FAILED":
            return answer
    return answer
