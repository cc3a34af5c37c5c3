"""The client with which another user floods a listener: a Python program
of its own, run as `python3 -c CONNECT_AND_CLOSE PORT SECONDS`."""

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
