#!/usr/bin/env python3
"""A small HTTP/1.1 file server on loopback for end-to-end tests, with per-path misbehaviour.

Usage: http_server.py --root DIR [--rules FILE] [--log FILE] [--port N] [--stop-on-stdin-close]

To serve a folder to the phone at http://127.0.0.1:8080/ until Ctrl-C:

    python3 tests/servers/http_server.py --root DIR --port 8080

It serves the files under DIR with "Range: bytes=N-" support, prints "port N" on its first line
of output once it listens, and appends every request it gets to the log file as a JSON line
{"method", "path", "version", "headers": {name: value}}. The rules file (JSON, read again whenever
its modification time, size or inode changes) maps a request path to what the server should do
instead of the plain answer:

  status N           answer with that status and a short body ("location" goes with 3xx)
  location URL       the Location header
  disposition TEXT   a Content-Disposition header
  extra_headers N    N more header lines, "X-Line-1: 1" to "X-Line-N: N"
  no_length          no Content-Length; the end of the body is the end of the connection
  chunked            Transfer-Encoding: chunked
  ignore_range       answer 200 with the whole file even to a Range request
  close_after N      send the head and N bytes of the body, then close
  reset_after N      send the head and N bytes of the body, then reset the connection
  stall_after N      send the head and N bytes of the body, then send nothing more
  endless_head       send header lines without end (bounded: it stops after 64 MiB)
  hangup             close the connection without answering
  body TEXT          the body instead of a file
  accept_ranges      add "Accept-Ranges: bytes" (default true for files)

Only loopback is ever bound. The server stops on Ctrl-C or SIGTERM and, with
--stop-on-stdin-close (as the tests start it), when its standard input closes.
"""

import argparse
import json
import os
import re
import socket
import socketserver
import struct
import sys
import threading
import time

import serving


class Rules:
    def __init__(self, path):
        self.path = path
        self.seen = None
        # The file the rules were last read from stays open: while it does, no new file can be
        # given its inode, so another inode always means another file.
        self.held = None
        self.rules = {}
        self.lock = threading.Lock()

    @staticmethod
    def identity(status):
        # Two changes within one tick of the file system's clock leave the same modification
        # time; a file replaced by a rename still has another inode.
        return (status.st_dev, status.st_ino, status.st_mtime_ns, status.st_size)

    def get(self, request_path):
        with self.lock:
            if self.path and os.path.exists(self.path):
                if self.identity(os.stat(self.path)) != self.seen:
                    f = open(self.path, "rb")
                    try:
                        self.rules = json.loads(f.read().decode())
                    except BaseException:
                        f.close()
                        raise
                    # What was read is what this file held, whatever came since.
                    self.seen = self.identity(os.fstat(f.fileno()))
                    if self.held:
                        self.held.close()
                    self.held = f
            return self.rules.get(request_path, {})


class Handler(socketserver.StreamRequestHandler):
    server_version = "test-server"

    def handle(self):
        try:
            self.handle_request()
        except (ConnectionError, BrokenPipeError, socket.timeout):
            pass

    def read_head(self):
        line = self.rfile.readline(65537)
        if not line:
            return None
        method, _, rest = line.decode("latin-1").strip().partition(" ")
        target, _, version = rest.partition(" ")
        headers = {}
        while True:
            header = self.rfile.readline(65537)
            if not header or header in (b"\r\n", b"\n"):
                break
            name, _, value = header.decode("latin-1").partition(":")
            headers[name.strip()] = value.strip()
        return method, target, version, headers

    def handle_request(self):
        head = self.read_head()
        if head is None:
            return
        method, target, version, headers = head
        self.server.log_request_line({"method": method, "path": target, "version": version,
                                      "headers": headers})
        rule = self.server.rules.get(target)
        if rule.get("hangup"):
            return
        if rule.get("endless_head"):
            self.send_endless_head()
            return
        status = rule.get("status")
        extra = []
        if "location" in rule:
            extra.append(("Location", rule["location"]))
        if "disposition" in rule:
            extra.append(("Content-Disposition", rule["disposition"]))
        extra += [("X-Line-%d" % i, str(i)) for i in range(1, rule.get("extra_headers", 0) + 1)]
        if status is not None and status != 200:
            body = rule.get("body", "status %d\n" % status).encode()
            self.send_answer(status, extra, body, rule)
            return
        if "body" in rule:
            body = rule["body"].encode()
        else:
            path = os.path.join(self.server.root, target.split("?")[0].split("#")[0].lstrip("/"))
            path = os.path.realpath(path)
            if not path.startswith(os.path.realpath(self.server.root) + os.sep) or \
                    not os.path.isfile(path):
                self.send_answer(404, extra, b"not found\n", rule)
                return
            with open(path, "rb") as f:
                body = f.read()
        if rule.get("accept_ranges", True):
            extra.append(("Accept-Ranges", "bytes"))
        match = re.fullmatch(r"bytes=(\d+)-", headers.get("Range", ""))
        if match and not rule.get("ignore_range"):
            start = int(match.group(1))
            if start >= len(body):
                self.send_answer(416, extra + [("Content-Range", "bytes */%d" % len(body))],
                                 b"", rule)
                return
            extra.append(("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body))))
            self.send_answer(206, extra, body[start:], rule)
            return
        self.send_answer(200, extra, body, rule)

    def send_endless_head(self):
        self.wfile.write(b"HTTP/1.1 200 OK\r\n")
        line = b"X-Filler: " + b"a" * 100 + b"\r\n"
        for _ in range(64 * 1024 * 1024 // len(line)):
            self.wfile.write(line)

    def send_answer(self, status, extra, body, rule):
        reasons = {200: "OK", 206: "Partial Content", 301: "Moved Permanently", 302: "Found",
                   303: "See Other", 304: "Not Modified", 307: "Temporary Redirect",
                   404: "Not Found", 416: "Range Not Satisfiable", 500: "Internal Server Error"}
        lines = ["HTTP/1.1 %d %s" % (status, reasons.get(status, "Status"))]
        lines += ["%s: %s" % pair for pair in extra]
        chunked = rule.get("chunked", False)
        if chunked:
            lines.append("Transfer-Encoding: chunked")
        elif not rule.get("no_length"):
            lines.append("Content-Length: %d" % len(body))
        lines.append("Connection: close")
        self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
        if chunked:
            data = b""
            for i in range(0, len(body), 1000):
                piece = body[i:i + 1000]
                data += b"%x\r\n" % len(piece) + piece + b"\r\n"
            body = data + b"0\r\n\r\n"
        limit = None
        for key in ("close_after", "reset_after", "stall_after"):
            if key in rule:
                limit = rule[key]
        sent = body if limit is None else body[:limit]
        self.wfile.write(sent)
        self.wfile.flush()
        if "reset_after" in rule:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
        elif "stall_after" in rule:
            # Hold the connection open, silent, until the client gives up (bounded).
            self.connection.settimeout(1.0)
            deadline = time.monotonic() + 600
            while time.monotonic() < deadline and not self.server.stopping.is_set():
                try:
                    if not self.connection.recv(4096):
                        break
                except socket.timeout:
                    continue


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    allow_reuse_address = True
    daemon_threads = True

    def __init__(self, port, root, rules, log):
        super().__init__(("127.0.0.1", port), Handler)
        self.root = root
        self.rules = rules
        self.log_path = log
        self.log_lock = threading.Lock()
        self.stopping = threading.Event()

    def log_request_line(self, entry):
        if not self.log_path:
            return
        with self.log_lock, open(self.log_path, "a") as f:
            f.write(json.dumps(entry) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    parser.add_argument("--rules")
    parser.add_argument("--log")
    parser.add_argument("--port", type=int, default=0)
    serving.add_stop_option(parser)
    options = parser.parse_args()
    server = Server(options.port, options.root, Rules(options.rules), options.log)
    serving.serve(server, options, "serving %s" % os.path.abspath(options.root))


if __name__ == "__main__":
    main()
