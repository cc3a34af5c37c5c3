"""Shared helpers of the automation tests."""
import datetime


def deadline_in(seconds):
    """An "execute_automation_node" deadline this many seconds from now (ISO-8601, UTC)."""
    moment = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=seconds)
    return moment.isoformat(timespec="milliseconds").replace("+00:00", "Z")
