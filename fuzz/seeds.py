#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into OUT/<target>/: the string
literals of the unit-test tables that already exercise each parser, framed
the way the target reads its input.

    python3 fuzz/seeds.py OUT
"""
import codecs
import hashlib
import io
import json
import os
import re
import struct
import sys
import tarfile
import warnings

# Test sources hold escapes Python does not know (\u in C++ is handled below).
warnings.filterwarnings("ignore", category=DeprecationWarning)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# "..." with escapes, and R"(...)" raw strings; adjacent pieces are joined.
LITERAL = re.compile(r'R"([^(\s]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"', re.S)


def literals(*paths):
    """The string literals of C++ sources (adjacent ones joined), as bytes."""
    found = []
    for path in paths:
        with open(os.path.join(ROOT, path), encoding="utf-8") as source:
            text = source.read()
        text = re.sub(r"^\s*#include.*$", "", text, flags=re.M)
        previous_end, piece = None, None
        for match in LITERAL.finditer(text):
            if match.group(2) is not None:
                value = match.group(2).encode("utf-8")
            else:
                # Universal character names first; escape_decode knows only byte escapes.
                text_value = re.sub(r"\\u([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), match.group(3))
                value = codecs.escape_decode(text_value.encode("utf-8"))[0]
            joined = previous_end is not None and text[previous_end : match.start()].strip() == ""
            if joined and piece is not None:
                piece += value
            else:
                if piece is not None:
                    found.append(piece)
                piece = value
            previous_end = match.end()
        if piece is not None:
            found.append(piece)
    return [value for value in found if value]


def python_literals(path):
    """The bytes and text literals of a Python test."""
    import ast

    with open(os.path.join(ROOT, path), encoding="utf-8") as source:
        tree = ast.parse(source.read())
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant) and isinstance(node.value, (str, bytes)) and node.value:
            found.append(node.value if isinstance(node.value, bytes) else node.value.encode("utf-8"))
    return found


def json_texts(values):
    out = []
    for value in values:
        try:
            json.loads(value)
            out.append(value)
        except ValueError:
            pass
    return out


def frame(body):
    return struct.pack("=I", len(body)) + body


def tar_of(entries, fmt=tarfile.GNU_FORMAT):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=fmt) as archive:
        for name, data in entries:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mode = 0o600
            archive.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def gzip_of(data):
    import gzip

    return gzip.compress(data, mtime=0)


def corpus():
    json_seeds = json_texts(
        literals(
            "common/tests/test_json_read.cpp",
            "common/tests/test_json_limits.cpp",
            "common/tests/test_json_fast.cpp",
            "desktop-mcp/tests/test_config.cpp",
            "desktop-mcp/tests/test_validate.cpp",
        )
    )
    json_seeds += [b'{"a":[1,-2.5e3,true,null,"\\u00e9\\ud83d\\ude00"],"a":{}}', b"[[[[]]]]", b'"\xe6\x96\x87"']

    url_seeds = literals("common/tests/test_url.cpp")
    url_seeds += [seed for seed in literals("desktop-mcp/tests/test_validate.cpp") if b"://" in seed]
    bases = [b"", b"\nhttp://example.com/a/b?c#d", b"\nfile:///tmp/x", b"\nmailto:someone@example.com"]
    url_seeds = [seed + base for seed in url_seeds if b"\n" not in seed for base in bases]

    head_seeds = [
        seed for seed in literals("runtime-engine/tests/test_proxy_head.cpp") if b"\r\n" in seed or b" " in seed
    ]
    request_heads = [
        seed if seed.endswith(b"\r\n\r\n") or b"\r\n\r\n" in seed else seed + b"\r\n\r\n" for seed in head_seeds
    ]
    request_heads += [
        b"CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n\r\n",
        b"GET http://h.example:8080/a?x HTTP/1.1\r\nConnection: keep-alive\r\n"
        b"Proxy-Connection: keep-alive\r\nContent-Length: 3\r\n\r\nabc",
        b"POST http://h.example/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
        b"5;x=y\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\nGET /next HTTP/1.1\r\n\r\n",
    ]

    socks_replies = [
        b"\x05\x00" + b"\x05\x00\x00\x01" + bytes(6),
        b"\x05\x00" + b"\x05\x00\x00\x03\x0bexample.com\x01\xbb",
        b"\x05\x00" + b"\x05\x00\x00\x04" + bytes(18),
        b"\x05\x02" + b"\x01\x00" + b"\x05\x00\x00\x01" + bytes(6),
        b"\x05\x02" + b"\x01\x01",
        b"\x05\xff",
        b"\x05\x00" + b"\x05\x05\x00\x01" + bytes(6),
    ]
    http_replies = [
        b"HTTP/1.1 200 Connection established\r\n\r\n",
        b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n",
        b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok",
    ]
    upstream = [bytes([0]) + reply for reply in socks_replies if reply[1] == 0]
    upstream += [bytes([mode]) + reply for mode in (1, 2) for reply in socks_replies]
    upstream += [bytes([3]) + reply for reply in http_replies + [h for h in head_seeds if h.startswith(b"HTTP/")]]

    native_bodies = json_texts(python_literals("native-host/tests/test_native_host.py")) + json_seeds
    native_bodies.append(b'{"kind":"hello","nonce":"n","origin":"x"}')
    native = [bytes([0]) + frame(body) + frame(b'{"kind":"result"}') for body in native_bodies]
    native += [bytes([1]) + body + b"\n" + body + b"\r\n" for body in native_bodies]

    bridge_lines = json_texts(
        literals(
            *[
                "automation-bridge/tests/" + name
                for name in sorted(os.listdir(os.path.join(ROOT, "automation-bridge/tests")))
                if name.endswith((".cpp", ".hpp"))
            ]
        )
    )
    bridge_lines += [
        b'{"kind":"hello","nonce":"n","origin":"chrome-extension://x/"}',
        b'{"kind":"mediaRequest","requestId":"r","sessionId":"s","request":'
        b'{"action":"list","mediaType":"image","search":"a","offset":24}}',
        b'{"kind":"result","sessionId":"s","commandId":"c","ok":true}',
    ]
    extension = [line + b"\n" for line in bridge_lines] + [b"\n".join(bridge_lines[:8]) + b"\r\n"]

    rpc = [
        b'{"jsonrpc":"2.0","id":1,"method":"tools/list"}',
        b'{"jsonrpc":"2.0","id":"a","method":"ping"}',
        b'{"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2025-03-26"}}',
        b'{"jsonrpc":"2.0","method":"notifications/initialized"}',
        b'{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_accounts","arguments":{}}}',
    ]
    for tool_case in json_texts(literals("desktop-mcp/tests/test_validate.cpp")):
        rpc.append(
            b'{"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"start_account","arguments":'
            + tool_case
            + b"}}"
        )
    rest_routes = [
        b"GET accounts?search=a",
        b"POST accounts/00000000-0000-4000-8000-000000000000/start\n{}",
        b"GET docs",
        b'PATCH contents/1\n{"title":"t"}',
        b"DELETE sessions/x",
        b'POST automation/scripts/validate\n{"name":"n"}',
    ]
    raw = [
        b"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:@PORT@\r\nAuthorization: Bearer @TOKEN@\r\n"
        b"Content-Type: application/json\r\nContent-Length: 46\r\n\r\n" + rpc[0],
        b"GET /api/v1/docs HTTP/1.1\r\nHost: 127.0.0.1:@PORT@\r\nAuthorization: Bearer @TOKEN@\r\n\r\n",
        b"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:@PORT@\r\nContent-Length: 99999999\r\n\r\n",
        b"POST /mcp HTTP/1.1\r\nHost: localhost\r\nOrigin: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
    ]
    agent_gateway = (
        [bytes([0]) + seed for seed in raw]
        + [bytes([1]) + seed for seed in rpc]
        + [bytes([2]) + seed for seed in rest_routes]
    )

    profile_entries = [
        ("Default/Preferences", b"{}"),
        ("Default/Local Storage/leveldb/000003.log", b"x" * 700),
        ("Local State", b'{"a":1}'),
    ]
    profile_entries.sort()
    long_name = [("Default/" + "n" * 120, b"long")]
    pax = tar_of(profile_entries, tarfile.PAX_FORMAT)
    archives = [tar_of(profile_entries), tar_of(long_name), pax, tar_of([])]
    archive = [bytes([mode]) + gzip_of(tar) for tar in archives for mode in (0, 1)]
    archive += [bytes([mode]) + tar for tar in archives for mode in (2, 3)]

    update_texts = literals("apps/desktop/shell/tests/test_update_commands.cpp")
    manifests = [text for text in update_texts if text.lstrip().startswith(b"{")]
    manifests += [
        b'{"version":"v2.0.0","platforms":{"linux-x86_64":{"url":"https://d.example/p.tar.gz",'
        b'"signature":"dW50cnVzdGVk"}}}',
        b'{"name":"1.5.0","url":"https://d.example/p","signature":"x"}',
    ]
    signatures = [text for text in update_texts if b"comment" in text or text.startswith(b"RW")]
    update = (
        [bytes([0]) + manifest for manifest in manifests]
        + [bytes([1]) + text for text in signatures]
        + [bytes([2]) + text + b"\ndata" for text in signatures]
    )

    record_texts = json_texts(literals("runtime-engine/user-data/manifest/tests/test_path_rules.cpp"))
    record_texts += [
        b'{"revision":3,"archive":{"format":"tar.gz","digest":"sha256:' + b"0" * 64 + b'","size":10}}',
        b'{"revision":0,"archive":null}',
        b'{"method":"GET","url":"https://s.example/a","headers":{}}',
        b'{"uploadId":"u","transfer":{"method":"PUT","url":"https://s.example/u","headers":{"x":"y"}}}',
        b'{"revision":4}',
    ]
    records = [bytes([kind]) + text for text in record_texts for kind in range(5)]

    packages = [
        b'[{"name":"A","sha256":"' + b"a" * 64 + b'","sizeBytes":10,"downloadUrl":"https://d.example/a"}]',
        b"[]",
        b'[{"name":"A"}]',
        b'{"name":"A"}',
    ]

    cookie_texts = json_texts(literals("runtime-engine/tests/test_cookies.cpp"))
    cookies = [b'{"cookies":[' + text + b'],"version":1}' for text in cookie_texts if text.startswith(b"{")]
    cookies += [
        b'{"cookies":[{"name":"a","value":"b","domain":".e.example","path":"/","expires":1e10,'
        b'"session":false,"partitionKey":{"topLevelSite":"https://e.example","hasCrossSiteAncestor":false}}],'
        b'"version":1}',
        b'{"cookies":{}}',
    ]

    toml = [bytes([mode]) + text for text in literals("desktop-mcp/tests/test_codex_entry.cpp") for mode in (0, 1)]

    media_texts = literals("desktop-mcp/tests/test_media_upload.cpp")
    media = [bytes([mode]) + text for text in media_texts for mode in (0, 2, 4, 9)]
    media += [b"\x00" + b"\x89PNG\r\n\x1a\n" + bytes(24), b"\x00" + b'{"id":"00000000-0000-4000-8000-000000000000"}']

    batches = json_texts(literals("automation-bridge/tests/test_recorder.cpp"))
    recording = [
        b"\0".join(batches[:4]),
        b'{"recordingId":"rec-1","events":[{"id":"e1","type":"click"}],'
        b'"final":false}\0{"recordingId":"rec-1","events":[],"final":true}',
    ]

    discovery = [b'{"port":45123}', b'{"port":0}', b'{"port":70000}', b'{"port":"1"}', b"", b'{"port":1}\n']

    launches = [
        b'{"arguments":["ostrelin://open?x=1","--flag"],"workingDirectory":"/home/u"}',
        b'{"arguments":[1,null,"ostrelin://"],"workingDirectory":5}',
        b"[]",
        b'{"arguments":{}}',
    ]

    return {
        "launch_requests": launches,
        "update_manifest": update,
        "user_data_records": records,
        "extension_packages": packages,
        "cookie_snapshot": cookies,
        "codex_toml": toml,
        "media_upload": media,
        "recording_batches": recording,
        "discovery_file": discovery,
        "strict_json": json_seeds,
        "url": url_seeds,
        "proxy_request_head": request_heads,
        "proxy_upstream_reply": upstream,
        "native_messages": native,
        "extension_lines": extension,
        "agent_gateway_request": agent_gateway,
        "profile_archive": archive,
    }


def main():
    out = sys.argv[1]
    for target, seeds in corpus().items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for seed in seeds:
            with open(os.path.join(folder, hashlib.sha1(seed).hexdigest()), "wb") as file:
                file.write(seed)
        print("%s: %d seeds" % (target, len(seeds)))


if __name__ == "__main__":
    main()
