#!/usr/bin/env python3
"""Test web server for the download tests.

Usage: http_server.py PORT ROOT [CERT KEY]
Serves files below ROOT over HTTP, or HTTPS when CERT and KEY are given, on 127.0.0.1:PORT.
Extra routes:
  /redirect            302 to /data.xml
  /redirect-loop       302 to itself, for ever
  /status/<n>          answers with status n and a short body
  /slow?chunks=N&delay=S&size=B
                       a chunked answer of N chunks of B bytes, S seconds apart (stop tests)
  /chunked/<file>      the file below ROOT sent with chunked transfer encoding, in 1000-byte chunks
  /agent               the request's User-Agent header as the body
"""
import http.server
import os
import ssl
import sys
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("%s - %s\n" % (self.address_string(), fmt % args))

    def _send_body(self, status, body, content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _chunked(self, chunks, delay):
        self.send_response(200)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        try:
            for chunk in chunks:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
                if delay:
                    time.sleep(delay)
            self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        path = url.path
        if path == "/redirect":
            return self._redirect("/data.xml")
        if path == "/redirect-loop":
            return self._redirect("/redirect-loop")
        if path.startswith("/status/"):
            try:
                status = int(path[len("/status/"):])
            except ValueError:
                status = 400
            return self._send_body(status, b"status %d\n" % status)
        if path == "/agent":
            return self._send_body(200, (self.headers.get("User-Agent") or "").encode())
        if path == "/slow":
            count = int(query.get("chunks", ["50"])[0])
            delay = float(query.get("delay", ["0.2"])[0])
            size = int(query.get("size", ["100"])[0])
            return self._chunked([b"x" * size for _ in range(count)], delay)
        if path.startswith("/chunked/"):
            name = os.path.join(self.directory, path[len("/chunked/"):].lstrip("/"))
            if not os.path.isfile(name):
                return self._send_body(404, b"not found\n")
            with open(name, "rb") as f:
                data = f.read()
            return self._chunked([data[i:i + 1000] for i in range(0, len(data), 1000)], 0)
        return super().do_GET()


def main():
    port = int(sys.argv[1])
    root = sys.argv[2]
    handler = lambda *a, **kw: Handler(*a, directory=root, **kw)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.daemon_threads = True
    if len(sys.argv) >= 5:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
