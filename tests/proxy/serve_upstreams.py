#!/usr/bin/env python3
"""The real upstream proxies of upstreams.py for tests written in other
languages: starts tinyproxy (HTTP, Basic credentials), stunnel4 in front of it
(HTTPS, for "localhost") and microsocks (SOCKS5 with user and password), plus a
plain origin standing in for the gateway preflight's check host; prints one
JSON line

  {"http": PORT, "https": PORT, "socks5": PORT, "user": U, "password": P,
   "trust": FILE (the system roots plus the test CA), "caFile": FILE,
   "checkPort": PORT}

and stops everything when its standard input closes (every helper also has
the time limit of upstreams.py)."""
import json
import sys

from upstreams import USER, PASSWORD, Origin, Upstreams


def main():
    upstreams = Upstreams()
    check = Origin("127.0.0.1", "check-host")
    try:
        print(
            json.dumps(
                {
                    "http": upstreams.http_port,
                    "https": upstreams.https_port,
                    "socks5": upstreams.socks_port,
                    "user": USER,
                    "password": PASSWORD,
                    "trust": upstreams.trust,
                    "caFile": upstreams.ca,
                    "checkPort": check.port,
                }
            ),
            flush=True,
        )
        sys.stdin.read()
    finally:
        check.close()
        upstreams.close()


if __name__ == "__main__":
    main()
