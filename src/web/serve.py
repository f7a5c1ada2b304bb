"""Serves the built page on 127.0.0.1 for a look in a local browser.

Usage: serve.py DIR PORT     serve DIR's files on http://127.0.0.1:PORT/
       serve.py --check PORT  only say whether PORT can be served on

Every refusal is one line on the error stream with exit status 2 (a bad
argument) or 1 (the port cannot be had). The address announced is the one
the socket is bound to. Only files are served: a directory without
index.html is "not found", never a listing.
"""

import errno
import functools
import http.server
import os
import sys


def fail(line, code):
    print("web: " + line, file=sys.stderr)
    sys.exit(code)


def parse_port(text):
    if not text.isascii() or not text.isdigit() or len(text) > 5 or not 1 <= int(text) <= 65535:
        fail(f"the port must be a number from 1 to 65535, not {text!r}", 2)
    return int(text)


def bind(port, handler):
    """A server listening on 127.0.0.1:port, or one line saying why not."""
    try:
        return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            fail(f"port {port} on 127.0.0.1 is in use by another program; name a free one: scripts/web --serve PORT", 1)
        if e.errno == errno.EACCES:
            fail(f"port {port} needs privileges this user lacks (ports below 1024 do); name one above 1023", 1)
        fail(f"cannot serve on 127.0.0.1:{port}: {e.strerror}", 1)


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }

    def list_directory(self, path):
        self.send_error(404, "Not found")
        return None


def main(argv):
    if len(argv) == 2 and argv[0] == "--check":
        bind(parse_port(argv[1]), Handler).server_close()
        return
    if len(argv) != 2 or argv[0].startswith("-"):
        fail("usage: serve.py DIR PORT | serve.py --check PORT", 2)
    directory, port = argv[0], parse_port(argv[1])
    if not os.path.isfile(os.path.join(directory, "index.html")):
        fail(f"no page to serve in {directory} (scripts/web builds it)", 1)
    server = bind(port, functools.partial(Handler, directory=os.path.abspath(directory)))
    host, bound = server.server_address[:2]
    print(f"web: serving {directory} on http://{host}:{bound}/ (Ctrl-C ends)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main(sys.argv[1:])
