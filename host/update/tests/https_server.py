"""Serves a folder over HTTPS on 127.0.0.1 for the updater tests.

Usage: https_server.py FOLDER CERT KEY. Prints the chosen port on its first
line, then serves until it is terminated.
"""
import http.server
import ssl
import sys

folder, cert, key = sys.argv[1:4]


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=folder, **kwargs)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
