"""Serves a folder over HTTPS on 127.0.0.1 for the updater tests.

Usage: https_server.py FOLDER CERT KEY. Prints the chosen port on its first
line, then serves until it is terminated. A path under /slow/ is answered
with a promise of a megabyte that then comes a few bytes a second: fast
enough for a stall limit, and cut off unfinished after half a minute, so a
client without an overall limit fails too instead of waiting for ever.
"""
import http.server
import ssl
import sys
import time

folder, cert, key = sys.argv[1:4]


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=folder, **kwargs)

    def do_GET(self):
        if not self.path.startswith("/slow/"):
            return super().do_GET()
        self.send_response(200)
        self.send_header("Content-Length", str(1 << 20))
        self.end_headers()
        try:
            for _ in range(150):
                self.wfile.write(b"#")
                self.wfile.flush()
                time.sleep(0.2)
        except (OSError, ssl.SSLError):
            pass  # the client gave up

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
