#!/usr/bin/env python3
"""IP cameras on the loopback interface, for the camera tests.

Usage: camera_server.py PICTURE.jpg. Prints the port on its first line, then serves until
killed. Paths:
  /snap.jpg      the picture
  /basic.jpg     the picture for the basic log-in cam:s3cret, else 401 asking for it
  /digest.jpg    the picture for the digest log-in cam:s3cret (RFC 7616, MD5, qop auth)
  /refuse.jpg    always 401 (a camera whose password was changed)
  /silent.jpg    reads the request and never answers
  /page.html     200 with an HTML page (a camera URL pointing at its web page)
Every request is counted; GET /count/PATH answers how many PATH had.
"""
import base64
import hashlib
import http.server
import re
import sys
import threading
import time

PICTURE = open(sys.argv[1], "rb").read()
COUNTS = {}
LOCK = threading.Lock()


class Camera(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, kind, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path.startswith("/count/"):
            with LOCK:
                n = COUNTS.get("/" + path[len("/count/"):], 0)
            self.send(200, str(n).encode(), "text/plain")
            return
        with LOCK:
            COUNTS[path] = COUNTS.get(path, 0) + 1
        if path == "/snap.jpg":
            self.send(200, PICTURE, "image/jpeg")
        elif path == "/basic.jpg":
            expected = "Basic " + base64.b64encode(b"cam:s3cret").decode()
            if self.headers.get("Authorization") == expected:
                self.send(200, PICTURE, "image/jpeg")
            else:
                self.send(401, b"log in", "text/plain", [("WWW-Authenticate", 'Basic realm="camera"')])
        elif path == "/digest.jpg":
            if self.digest_ok():
                self.send(200, PICTURE, "image/jpeg")
            else:
                challenge = 'Digest realm="camera", qop="auth", nonce="5a1b2c3d", algorithm=MD5'
                self.send(401, b"log in", "text/plain", [("WWW-Authenticate", challenge)])
        elif path == "/refuse.jpg":
            self.send(401, b"log in", "text/plain", [("WWW-Authenticate", 'Basic realm="camera"')])
        elif path == "/silent.jpg":
            time.sleep(3600)
        elif path == "/page.html":
            self.send(200, b"<html><body>camera</body></html>", "text/html")
        else:
            self.send(404, b"no such picture", "text/plain")


    def digest_ok(self):
        header = self.headers.get("Authorization", "")
        if not header.startswith("Digest "):
            return False
        f = dict(re.findall(r'(\w+)="?([^",]*)"?', header[len("Digest "):]))
        md5 = lambda text: hashlib.md5(text.encode()).hexdigest()
        if f.get("username") != "cam" or f.get("nonce") != "5a1b2c3d":
            return False
        ha1 = md5("cam:camera:s3cret")
        ha2 = md5("GET:" + f.get("uri", ""))
        want = md5(":".join([ha1, f["nonce"], f.get("nc", ""), f.get("cnonce", ""), f.get("qop", ""), ha2]))
        return f.get("response") == want


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Camera)
print(server.server_address[1], flush=True)
server.serve_forever()
