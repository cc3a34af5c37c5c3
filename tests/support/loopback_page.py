"""A page on a free loopback port for a test's browser to open: the suite
reaches nothing but loopback, and a browser left on about:blank writes no
cookie database."""
import http.server
import threading


def serve_page(add_cleanup, html, headers=()):
    """Serves `html` (with the extra `headers`, pairs of name and value) at
    every path of 127.0.0.1 on a free port until the clean-ups `add_cleanup`
    registers run (a test's addCleanup or a class's addClassCleanup);
    returns the port."""
    body = html.encode()

    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):  # noqa: N802 (the server's name)
            self.send_response(200)
            self.send_header("content-type", "text/html; charset=utf-8")
            self.send_header("content-length", str(len(body)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=site.serve_forever, daemon=True).start()
    add_cleanup(site.server_close)
    add_cleanup(site.shutdown)
    return site.server_port
