#!/usr/bin/env python3
"""A weather informer service on loopback for the tests and the main job: HTTP/1.0, one answer per
connection, then the connection closes.

Usage: informer_server.py [--answer forecast|empty|long] [--pieces N] [--stall-after N]
                          [--log FILE] [--port N] [--stop-on-stdin-close]

To serve forecasts for the weather program until Ctrl-C:

    python3 tests/servers/informer_server.py --port 8081

and, in phonesim, `route 192.0.2.7:80 127.0.0.1:8081` sends the program's requests there.

It prints "port N" on its first line of output once it listens. "GET /xml/ID_1.xml" is answered
with the forecast document of town ID from the table TOWNS below (a TOWN element with index, the
percent-encoded sname, latitude and longitude, and four FORECAST elements, each after a space);
any other request, or a town it does not know, gets a "404 Not Found" page.

  --answer empty     read the request, then close without sending a byte
  --answer long      the document with a comment after the second forecast that puts the last
                     two beyond the first 16,383 bytes of the answer
  --pieces N         send the answer N bytes at a time, 20 ms apart (slow delivery)
  --stall-after N    send the first N bytes of the answer, then nothing until the client closes
  --log FILE         append every request, its bytes as they came (Latin-1), as a JSON line
                     {"request": "..."}

Only loopback is ever bound. The server stops on Ctrl-C or SIGTERM and, with
--stop-on-stdin-close (as the tests start it), when its standard input closes.
"""

import argparse
import json
import socket
import socketserver
import sys
import threading
import time

import serving

RECEIVE_BUFFER = 16383  # what the weather program keeps of an answer

def period(day, month, hour, tod, weekday, cloudiness, precipitation, rpower, spower, pressure,
           temperature, wind, direction, relwet, heat, predict=0):
    """Ranges are (min, max)."""
    return dict(day=day, month=month, hour=hour, tod=tod, predict=predict, weekday=weekday,
                cloudiness=cloudiness, precipitation=precipitation, rpower=rpower, spower=spower,
                pressure=pressure, temperature=temperature, wind=wind, direction=direction,
                relwet=relwet, heat=heat)


TOWNS = {
    27612: dict(name="Москва", latitude=55, longitude=37, periods=[
        period(5, 3, 3, 0, 3, 1, 6, 0, 0, (746, 748), (-5, -3), (2, 4), 7, (80, 85), (-9, -7)),
        period(5, 3, 9, 1, 3, 0, 10, 0, 0, (748, 750), (-2, 0), (1, 3), 6, (70, 75), (-5, -3)),
        period(5, 3, 15, 2, 3, 2, 4, 1, 0, (747, 749), (1, 3), (3, 5), 5, (60, 68), (-2, 0)),
        period(5, 3, 21, 3, 3, 3, 8, 0, 0, (745, 747), (-1, 1), (5, 8), 4, (75, 90), (-6, -4)),
    ]),
    26063: dict(name="Санкт-Петербург", latitude=59, longitude=30, periods=[
        period(12, 11, 3, 0, 1, 2, 4, 1, 0, (752, 754), (2, 4), (4, 6), 2, (88, 94), (-1, 1)),
        period(12, 11, 9, 1, 1, 3, 5, 0, 0, (753, 755), (3, 5), (6, 9), 1, (85, 92), (0, 2)),
        period(12, 11, 15, 2, 1, 1, 9, 0, 0, (754, 756), (5, 7), (5, 7), 0, (78, 84), (2, 4)),
        period(12, 11, 21, 3, 1, 0, 10, 0, 0, (755, 757), (1, 3), (2, 3), 3, (80, 86), (-2, 0)),
    ]),
}


def percent_encoded(text):
    return "".join("%%%02X" % byte for byte in text.encode("cp1251"))


def forecast_element(p):
    return (' <FORECAST day="%d" month="%d" hour="%d" tod="%d" predict="%d" weekday="%d">\n'
            '  <PHENOMENA cloudiness="%d" precipitation="%d" rpower="%d" spower="%d"/>\n'
            '  <PRESSURE max="%d" min="%d"/>\n'
            '  <TEMPERATURE max="%d" min="%d"/>\n'
            '  <WIND min="%d" max="%d" direction="%d"/>\n'
            '  <RELWET max="%d" min="%d"/>\n'
            '  <HEAT min="%d" max="%d"/>\n'
            ' </FORECAST>\n') % (
        p["day"], p["month"], p["hour"], p["tod"], p["predict"], p["weekday"], p["cloudiness"],
        p["precipitation"], p["rpower"], p["spower"], p["pressure"][1], p["pressure"][0],
        p["temperature"][1], p["temperature"][0], p["wind"][0], p["wind"][1], p["direction"],
        p["relwet"][1], p["relwet"][0], p["heat"][0], p["heat"][1])


def document(town_id, long=False):
    """The forecast document of a town as bytes, or None for a town the service does not know."""
    town = TOWNS.get(town_id)
    if town is None:
        return None
    head = ('<?xml version="1.0" encoding="windows-1251"?>\n<WEATHER>\n <REPORT>\n'
            '<TOWN index="%d" sname="%s" latitude="%d" longitude="%d">\n') % (
        town_id, percent_encoded(town["name"]), town["latitude"], town["longitude"])
    forecasts = [forecast_element(p) for p in town["periods"]]
    filler = ""
    if long:
        # Past the receive buffer with room to spare, whatever the size of the HTTP head.
        before = len(head) + len(forecasts[0]) + len(forecasts[1])
        filler = "<!-- " + "x" * (RECEIVE_BUFFER - before + 1000) + " -->\n"
    text = head + forecasts[0] + forecasts[1] + filler + forecasts[2] + forecasts[3]
    text += "</TOWN>\n </REPORT>\n</WEATHER>\n"
    return text.encode("cp1251")


def answer(status, reason, body, content_type):
    head = ("HTTP/1.0 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n"
            % (status, reason, content_type, len(body)))
    return head.encode("latin-1") + body


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            self.handle_request()
        except (ConnectionError, socket.timeout):
            pass

    def read_request(self):
        data = b""
        self.request.settimeout(30)
        while b"\r\n\r\n" not in data and len(data) < 65536:
            piece = self.request.recv(4096)
            if not piece:
                break
            data += piece
        return data

    def handle_request(self):
        options = self.server.options
        request = self.read_request()
        self.server.log({"request": request.decode("latin-1")})
        if options.answer == "empty":
            return
        line = request.split(b"\r\n", 1)[0].decode("latin-1")
        words = line.split(" ")
        body = None
        if len(words) == 3 and words[0] == "GET" and words[1].startswith("/xml/") \
                and words[1].endswith("_1.xml"):
            town_id = words[1][len("/xml/"):-len("_1.xml")]
            if town_id.isdigit():
                body = document(int(town_id), long=options.answer == "long")
        if body is None:
            data = answer(404, "Not Found", b"<html><body>Not found</body></html>\n",
                          "text/html")
        else:
            data = answer(200, "OK", body, "text/xml; charset=windows-1251")
        if options.stall_after is not None:
            self.request.sendall(data[:options.stall_after])
            self.hold()
        elif options.pieces:
            for i in range(0, len(data), options.pieces):
                self.request.sendall(data[i:i + options.pieces])
                time.sleep(0.02)
        else:
            self.request.sendall(data)

    def hold(self):
        """Silent until the client closes (bounded, and not past the server's end)."""
        self.request.settimeout(0.5)
        deadline = time.monotonic() + 600
        while time.monotonic() < deadline and not self.server.stopping.is_set():
            try:
                if not self.request.recv(4096):
                    return
            except socket.timeout:
                continue


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    allow_reuse_address = True
    daemon_threads = True

    def __init__(self, options):
        super().__init__(("127.0.0.1", options.port), Handler)
        self.options = options
        self.log_lock = threading.Lock()
        self.stopping = threading.Event()

    def log(self, entry):
        if not self.options.log:
            return
        with self.log_lock, open(self.options.log, "a") as f:
            f.write(json.dumps(entry) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--answer", choices=("forecast", "empty", "long"), default="forecast")
    parser.add_argument("--pieces", type=int, default=0)
    parser.add_argument("--stall-after", type=int)
    parser.add_argument("--log")
    parser.add_argument("--port", type=int, default=0)
    serving.add_stop_option(parser)
    options = parser.parse_args()
    server = Server(options)
    serving.serve(server, options, "forecasts")


if __name__ == "__main__":
    main()
