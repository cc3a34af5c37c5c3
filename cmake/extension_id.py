"""Prints the extension id that Chromium derives from the "key" of a manifest:
the first 128 bits of the SHA-256 digest of the public key, each hex digit
0-f written as a letter a-p."""
import base64
import hashlib
import json
import sys

with open(sys.argv[1], encoding="utf-8") as f:
    key = json.load(f)["key"]
digest = hashlib.sha256(base64.b64decode(key)).hexdigest()[:32]
print("".join(chr(ord("a") + int(c, 16)) for c in digest))
