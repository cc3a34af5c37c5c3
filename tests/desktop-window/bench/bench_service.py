"""The service stand-in of the window benchmarks, for this build's program or
an earlier one's (a before and after in one run)."""

from demo_service import seed_member, start_demo_service
from desktop_session import build_setting
from standin import Standin


def start_service(desktop, build, env):
    """The stand-in: on a free port the program `desktop` is told, or, for a
    program without the run-time port (an earlier build), at the build's demo
    port."""
    with open(desktop, "rb") as f:
        takes_port = b"OSTRELIN_DEMO_SERVICE_PORT" in f.read()
    if takes_port:
        return start_demo_service(build, env)
    port = int(build_setting(build, "DEMO_SERVICE_PORT"))
    return Standin(https_port=port, cert_dir=build_setting(build, "DEMO_CERT_DIR"))


def serve_member(window_class, desktop, build, email, team, accounts):
    """For a window benchmark's class, before its program starts: the stand-in
    (`window_class.service`, stopped with the class) with `email` owning the
    team `team` and its `accounts`, and the program's environment trusting
    it. Gives the organisation's id and the accounts' ids."""
    window_class.service = start_service(desktop, build, window_class.env)
    window_class.addClassCleanup(window_class.service.stop)
    organization, _, ids = seed_member(window_class, email, team, accounts=accounts)
    window_class.env["OSTRELIN_API_CA_FILE"] = window_class.service.ca_file
    return organization, ids
