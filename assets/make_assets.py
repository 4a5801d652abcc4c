#!/usr/bin/env python3
"""Makes the programs' assets: Pelkan's 17 icons (PNG), its two sounds (WAV), its English
language file and the example bookmarks a new phone starts with; the weather program's pictures
(PNG).

Everything is drawn and synthesised here from code, with the standard library only (zlib and
struct), so the output is the same on every machine.

    make_assets.py OUTPUT_FOLDER              writes OUTPUT_FOLDER/img/*.png, sounds/*.wav, lang.txt
    make_assets.py --weather OUTPUT_FOLDER    writes the weather pictures OUTPUT_FOLDER/*.png
    make_assets.py --bookmarks OUTPUT_FOLDER  writes the example bookmarks OUTPUT_FOLDER/**.url
    make_assets.py --list [--weather | --bookmarks]
                                              prints the relative paths it would write, one a line
"""

import math
import os
import struct
import sys
import zlib

ICON_SIZE = 24
SAMPLES = 4  # per pixel and axis, for smooth edges
SAMPLE_RATE = 16000

# ---- language file ------------------------------------------------------------------------------

# The built-in English texts, by id. The program reads one text per line; CR LF line ends are
# what the phone's own text files use (empty lines between do not shift the numbering).
LANG_TEXTS = [
    "Options", "Select", "Back", "Close", "Cancel", "Error", "Unknown", "Bookmarks",
    "Select folder", "New download", "Start", "Stop", "Delete", "Delete succesful", "Settings",
    "About", "View log", "Edit bookmark", "Add bookmark", "Rename folder", "Add folder",
    "Delete bookmark", "Delete folder", "Download state:", "File size:", "Loaded size:",
    "Open file", "Sended:", "Received:", "Total sended:", "Total received:", "Waiting",
    "Connecting", "Getting info", "Downloading", "Completed", "Stopped", "Info", "Traffic",
    "Name:", "Download to:", "File name:", "Can't read bookmark!", "Folder is not empty!",
    "Enter name, please!", "Enter URL, please!", "Enter downloads folder, please!",
    "This folder is allready exists!", "This file is allready exists!", "Socket connected",
    "Socket remote closed", "Socket closed", "Socket create error!", "Socket connect error!",
    "Socket send error!", "Socket close error!", "Invalid socket!", "Enable GPRS first!",
    "Download started", "Download stopped", "Download completed", "Resolving host...",
    "DNR not ready! Wait 5 seconds...", "DNR Error: %d", "DNR out of tries!",
    "Connecting to IP %d.%d.%d.%d, port %d", "HTTP Parser returned %d b (data size %d b)",
    "Got response code: %d", 'Got response reason: "%s"',
    "Ranges not supported, file will be deleted!",
    # The texts after the first 70: failures reported beyond them.
    "Connection closed before the response!",
    "Connection closed before the whole file arrived!", "Cannot write the file!",
    "Too many redirects!", "Bad Content-Length!", "Bad chunked body!",
    "Response head rejected: no end within %d bytes",
    "Response head rejected: line longer than %d bytes",
    "Request not sent: %s line of %d bytes, at most %d fit",
    "Another download is writing this file!", "Can't write bookmark!",
    "Can't create or rename folder!",
    "The server answered with an error!",
    "Not enough free space for the file!",
    "A part of the file came that was not asked for!",
    "The part sent is not the one asked for: starting again from zero",
    "The file has another size on the server now: starting again from zero",
    "The file on the card does not end where the answer starts!",
    "The file's length is not the length announced!",
    "Name can't hold \\ or : or be only dots!", "... %d lines dropped ...",
    "No length announced: the end of the connection may not be the end of the file!",
    "The server sent the download to a URL without a host!",
]
assert len(LANG_TEXTS) == 93


def lang_file():
    return "".join(text + "\r\n" for text in LANG_TEXTS).encode("ascii")


# ---- PNG ------------------------------------------------------------------------------------------

def png_file(width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 8 bits each; written as 8-bit RGBA."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


# ---- shapes: each is a test "is the point (x, y) inside?" in pixel coordinates ---------------------

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner < (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def rrect(left, top, right, bottom, radius):
    def inside(x, y):
        if not (left <= x < right and top <= y < bottom):
            return False
        nx = min(max(x, left + radius), right - radius)
        ny = min(max(y, top + radius), bottom - radius)
        return (x - nx) ** 2 + (y - ny) ** 2 <= radius * radius
    return inside


def polygon(*corners):
    def inside(x, y):
        result = False
        j = len(corners) - 1
        for i, (ax, ay) in enumerate(corners):
            bx, by = corners[j]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                result = not result
            j = i
        return result
    return inside


def segment(x0, y0, x1, y1, width):
    length2 = (x1 - x0) ** 2 + (y1 - y0) ** 2

    def inside(x, y):
        t = 0 if length2 == 0 else ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / length2
        t = min(max(t, 0.0), 1.0)
        return (x - x0 - t * (x1 - x0)) ** 2 + (y - y0 - t * (y1 - y0)) ** 2 <= width * width / 4
    return inside


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def rotated(shape, cx, cy, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return lambda x, y: shape(cx + (x - cx) * c + (y - cy) * s, cy - (x - cx) * s + (y - cy) * c)


def vertical(top, bottom, size=ICON_SIZE):
    """A colour that goes from `top` to `bottom` down the icon."""
    def colour(_x, y):
        t = min(max(y / size, 0.0), 1.0)
        return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    return colour


WHITE = (255, 255, 255)


def paint(layers, size=ICON_SIZE, samples=SAMPLES):
    """layers: (shape, colour) from the bottom up; a colour is (r, g, b[, a]) or a function of
    (x, y). Returns rows of straight-alpha RGBA pixels."""
    rows = []
    step = 1.0 / samples
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0  # premultiplied, 0..1
            for shape, colour in layers:
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        hits += shape(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                if not hits:
                    continue
                c = colour(px + 0.5, py + 0.5) if callable(colour) else colour
                alpha = (c[3] / 255 if len(c) > 3 else 1.0) * hits / (samples * samples)
                r = c[0] / 255 * alpha + r * (1 - alpha)
                g = c[1] / 255 * alpha + g * (1 - alpha)
                b = c[2] / 255 * alpha + b * (1 - alpha)
                a = alpha + a * (1 - alpha)
            if a <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / a * 255), round(g / a * 255), round(b / a * 255),
                            round(a * 255)))
        rows.append(row)
    return rows


def disc(top, bottom):
    return [(circle(12, 12, 11.2), vertical(top, bottom)),
            (ring(12, 12, 11.2, 10.2), (0, 0, 0, 40))]


def check_mark(x, y, scale=1.0, width=2.6):
    return union(segment(x - 5.5 * scale, y, x - 1.5 * scale, y + 4 * scale, width),
                 segment(x - 1.5 * scale, y + 4 * scale, x + 5.5 * scale, y - 4.5 * scale, width))


def gear():
    teeth = [rotated(rrect(10.2, 0.8, 13.8, 6, 0.8), 12, 12, angle) for angle in range(0, 360, 45)]
    return minus(union(circle(12, 12, 8), *teeth), circle(12, 12, 3.2))


ICONS = {
    "about.png": disc((70, 150, 235), (30, 90, 190)) + [
        (circle(12, 6.8, 1.9), WHITE),
        (rrect(10.3, 10, 13.7, 18.5, 1.2), WHITE)],
    "bookmark.png": [
        (polygon((6, 1.5), (18, 1.5), (18, 22.5), (12, 16.8), (6, 22.5)),
         vertical((245, 130, 50), (205, 60, 30))),
        (polygon((8, 1.5), (10, 1.5), (10, 18.8), (8, 20.7)), (255, 255, 255, 70))],
    "complete.png": disc((80, 200, 90), (35, 145, 55)) + [(check_mark(12, 11.5), WHITE)],
    "delete.png": disc((235, 85, 70), (185, 40, 40)) + [
        (union(segment(8, 8, 16, 16, 2.8), segment(16, 8, 8, 16, 2.8)), WHITE)],
    "delete_succesful.png": [
        (rrect(9.5, 1.5, 14.5, 4.5, 1), (110, 120, 135)),
        (rrect(4, 3.5, 20, 6.5, 1.2), (130, 140, 155)),
        (rrect(5.5, 7, 18.5, 22.5, 2), vertical((170, 180, 192), (120, 130, 145))),
        (union(segment(9, 10, 9, 19.5, 1.3), segment(12, 10, 12, 19.5, 1.3),
               segment(15, 10, 15, 19.5, 1.3)), (95, 105, 120)),
        (circle(17.5, 17.5, 6.3), vertical((90, 205, 95), (40, 150, 60))),
        (check_mark(17.6, 17.2, 0.62, 1.9), WHITE)],
    "downloading.png": disc((60, 140, 230), (30, 85, 185)) + [
        (rrect(10.3, 4.5, 13.7, 12.5, 0.8), WHITE),
        (polygon((6.3, 11.2), (17.7, 11.2), (12, 17.6)), WHITE),
        (rrect(7, 18.6, 17, 20.2, 0.7), WHITE)],
    "error.png": [
        (polygon((12, 1.5), (23, 21.8), (1, 21.8)), vertical((250, 170, 40), (225, 95, 30))),
        (rrect(10.8, 7.5, 13.2, 15.5, 1.1), WHITE),
        (circle(12, 18.4, 1.5), WHITE)],
    "folder.png": [
        (rrect(2, 3.5, 11, 9, 1.5), (215, 160, 45)),
        (rrect(2, 6, 22, 20.5, 2), (225, 170, 50)),
        (rrect(2, 9, 22, 20.5, 2), vertical((255, 215, 100), (235, 175, 55)))],
    "get_info.png": [
        (circle(10, 10, 5.2), (205, 235, 245, 220)),
        (ring(10, 10, 7.4, 5.0), vertical((50, 140, 170), (30, 100, 130))),
        (segment(15.2, 15.2, 21, 21, 3.6), (70, 80, 95))],
    "idle.png": [
        (circle(12, 12, 11), vertical((235, 238, 242), (200, 205, 215))),
        (ring(12, 12, 11, 9.6), (110, 120, 135)),
        (segment(12, 12, 12, 5.5, 1.9), (60, 70, 85)),
        (segment(12, 12, 16.5, 14.5, 1.9), (60, 70, 85)),
        (circle(12, 12, 1.6), (200, 60, 50))],
    "log.png": [
        (rrect(3.5, 1.5, 20.5, 22.5, 2), (130, 138, 148)),
        (rrect(4.6, 2.6, 19.4, 21.4, 1.2), (250, 250, 246)),
        (segment(7.5, 7, 16.5, 7, 1.5), (205, 60, 60)),
        (segment(7.5, 10.5, 15, 10.5, 1.5), (60, 120, 205)),
        (segment(7.5, 14, 16.5, 14, 1.5), (60, 160, 80)),
        (segment(7.5, 17.5, 13, 17.5, 1.5), (130, 130, 130))],
    "logo.png": [
        (rrect(1, 1, 23, 23, 5), vertical((50, 110, 215), (20, 50, 135))),
        (rrect(1, 1, 23, 12, 5), (255, 255, 255, 28)),
        (rrect(10, 4, 14, 11.5, 1), WHITE),
        (polygon((5.6, 10.2), (18.4, 10.2), (12, 17.2)), WHITE),
        (rrect(5, 18.4, 19, 20.4, 1), (120, 220, 255))],
    "new.png": disc((85, 200, 95), (40, 150, 60)) + [
        (union(rrect(10.5, 6, 13.5, 18, 1), rrect(6, 10.5, 18, 13.5, 1)), WHITE)],
    "pause.png": disc((245, 190, 60), (215, 140, 30)) + [
        (union(rrect(8, 7, 11, 17, 0.8), rrect(13, 7, 16, 17, 0.8)), WHITE)],
    "settings.png": [(gear(), vertical((140, 155, 175), (80, 95, 115)))],
    "start.png": disc((85, 200, 95), (40, 150, 60)) + [
        (polygon((9.3, 6.3), (18.2, 12), (9.3, 17.7)), WHITE)],
    "traffic.png": [
        (union(rrect(5, 8.5, 9, 21, 1), polygon((1.8, 10), (12.2, 10), (7, 2.8))),
         vertical((90, 210, 100), (40, 150, 60))),
        (union(rrect(15, 3, 19, 15.5, 1), polygon((11.8, 14), (22.2, 14), (17, 21.2))),
         vertical((80, 160, 240), (35, 90, 190)))],
}
assert len(ICONS) == 17


# ---- the weather pictures -----------------------------------------------------------------------

# The weather program shows them inline in its text, beside each other: a cloud picture (sun,
# moon, clouds) and a precipitation picture. Drawn on a 48-pixel grid, with outlines dark enough
# to stand out on the dialog's light paper.
PICTURE_SIZE = 48
PICTURE_SAMPLES = 3


def sky(top, bottom):
    return vertical(top, bottom, PICTURE_SIZE)


def sun(cx, cy, r):
    rays = [rotated(rrect(cx - 1.6, cy - r - 7.5, cx + 1.6, cy - r - 2.5, 1.4), cx, cy, angle)
            for angle in range(0, 360, 45)]
    return [(union(*rays), (245, 170, 30)),
            (circle(cx, cy, r + 1.2), (225, 130, 20)),
            (circle(cx, cy, r), sky((255, 225, 80), (250, 175, 35)))]


def crescent(cx, cy, r):
    return minus(circle(cx, cy, r), circle(cx + r * 0.55, cy - r * 0.35, r * 0.85))


def moon(cx, cy, r):
    return [(crescent(cx, cy, r + 1.2), (120, 120, 60)),
            (crescent(cx, cy, r), sky((255, 240, 160), (235, 205, 90)))]


def star(cx, cy, r):
    points = []
    for i in range(10):
        radius = r if i % 2 == 0 else r * 0.42
        angle = math.radians(-90 + 36 * i)
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return polygon(*points)


def cloud_shape(x, y, scale, grow=0.0):
    """A cloud whose box starts at (x, y): 32 by 20 units at scale 1."""
    s = scale
    return union(circle(x + 10 * s, y + 11 * s, 7 * s + grow),
                 circle(x + 18 * s, y + 8 * s, 8.5 * s + grow),
                 circle(x + 25 * s, y + 12 * s, 6 * s + grow),
                 rrect(x + 3 * s - grow, y + 11 * s - grow, x + 31 * s + grow, y + 20 * s + grow,
                       4.5 * s + grow))


def cloud(x, y, scale, fill, outline):
    return [(cloud_shape(x, y, scale, 1.3), outline), (cloud_shape(x, y, scale), fill)]


DAY_CLOUD = (sky((255, 255, 255), (214, 222, 232)), (110, 122, 140))
GREY_CLOUD = (sky((200, 206, 216), (150, 158, 172)), (80, 88, 104))
NIGHT_CLOUD = (sky((150, 160, 190), (100, 110, 145)), (50, 56, 84))


def drop_shape(cx, cy, r):
    """A raindrop with its round bottom centred on (cx, cy)."""
    return union(circle(cx, cy, r), polygon((cx - r * 0.96, cy - r * 0.3), (cx, cy - r * 2.6),
                                            (cx + r * 0.96, cy - r * 0.3)))


def drops(places, r, fill, outline):
    return ([(union(*[drop_shape(x, y, r + 1) for x, y in places]), outline)]
            + [(union(*[drop_shape(x, y, r) for x, y in places]), fill)])


def streaks(places, length, width, colour):
    return [(union(*[segment(x, y, x - length * 0.25, y + length, width) for x, y in places]),
             colour)]


# The second row stands between the lines of the first.
SHOWER = [(12, 4), (24, 4), (36, 4), (19, 26), (31, 26), (43, 26)]


def snowflake(cx, cy, r, width, colour):
    arms = []
    for angle in (0, 60, 120):
        arms.append(rotated(segment(cx, cy - r, cx, cy + r, width), cx, cy, angle))
        for end in (-1, 1):
            tip_y = cy + end * r * 0.62
            for side in (-1, 1):
                branch = segment(cx, tip_y, cx + side * r * 0.3, tip_y + end * r * 0.3, width * 0.8)
                arms.append(rotated(branch, cx, cy, angle))
    return (union(*arms), colour)


def flake(cx, cy, r, fill, outline):
    return [snowflake(cx, cy, r, 4.6, outline), snowflake(cx, cy, r, 2.6, fill)]


def bolt(dx=0.0, dy=0.0, grow=0.0):
    g = grow
    return polygon((27 + dx + g, 3 + dy - g), (12 + dx - g, 27 + dy), (22 + dx, 27 + dy),
                   (17 + dx - g, 45 + dy + g), (36 + dx + g, 18 + dy), (26 + dx, 18 + dy),
                   (33 + dx + g, 3 + dy - g))


def question_mark(colour, width=4.2):
    hook = union(minus(ring(24, 17, 9 + width / 2, 9 - width / 2), polygon((24, 17), (5, 26),
                                                                           (5, 40), (24, 40))),
                 segment(24, 26, 24, 31, width))
    return [(hook, colour), (circle(24, 38.5, width * 0.62), colour)]


RAIN = ((70, 150, 235), (25, 80, 160))
NIGHT_RAIN = ((120, 160, 230), (30, 45, 110))
SNOW = ((235, 245, 255), (60, 110, 175))
NIGHT_SNOW = ((225, 232, 250), (40, 50, 110))

WEATHER_PICTURES = {
    # day-time, clear
    "1.png": sun(24, 24, 11),
    # day-time, partly cloudy
    "2.png": sun(18, 18, 9) + cloud(12, 22, 1.05, *DAY_CLOUD),
    # day-time, cloudy and overcast
    "3.png": cloud(2, 8, 0.95, *GREY_CLOUD) + cloud(12, 20, 1.05, *DAY_CLOUD),
    # rain
    "4.png": drops([(13, 20), (33, 20), (23, 38)], 5, sky(*RAIN), RAIN[1]),
    # shower
    "5.png": streaks(SHOWER, 17, 4.4, RAIN[1]) + streaks(SHOWER, 17, 2.4, RAIN[0]),
    # snow (code 6)
    "6.png": flake(24, 24, 19, *SNOW),
    # snow (code 7)
    "7.png": flake(16, 16, 12, *SNOW) + flake(33, 33, 12, *SNOW),
    # thunderstorm
    "8.png": [(bolt(grow=1.4), (150, 80, 0)), (bolt(), sky((255, 230, 60), (245, 160, 20)))],
    # no data
    "0.png": [(circle(24, 24, 22), (150, 158, 172)), (circle(24, 24, 20), (226, 230, 236))]
    + question_mark((96, 104, 118)),
    # no precipitation: a drop, struck out
    "10.png": drops([(24, 30)], 12, (205, 220, 235), (110, 130, 150))
    + [(segment(9, 40, 39, 6, 6.5), (255, 255, 255)), (segment(9, 40, 39, 6, 3.4), (200, 50, 45))],
    # night, clear
    "9.png": moon(22, 25, 15) + [(star(39, 10, 5), (245, 220, 110)),
                                 (star(40, 30, 3.5), (245, 220, 110))],
    # night, partly cloudy
    "a.png": moon(19, 18, 12) + cloud(12, 22, 1.05, *NIGHT_CLOUD),
    # night, cloudy and overcast
    "b.png": cloud(2, 8, 0.95, (80, 90, 120), (40, 46, 70)) + cloud(12, 20, 1.05, *NIGHT_CLOUD),
    # night, rain, shower or thunderstorm
    "c.png": [(crescent(38, 10, 7.2), (120, 120, 60)), (crescent(38, 10, 6), (245, 220, 120))]
    + drops([(12, 22), (30, 26), (19, 40)], 5, sky(*NIGHT_RAIN), NIGHT_RAIN[1]),
    # night, snow
    "d.png": [(crescent(39, 9, 7.2), (120, 120, 60)), (crescent(39, 9, 6), (245, 220, 120))]
    + flake(22, 27, 18, *NIGHT_SNOW),
}
assert len(WEATHER_PICTURES) == 15  # 17 table entries: two files serve two entries each


# ---- WAV ------------------------------------------------------------------------------------------

def wav_file(samples):
    """samples: floats in -1..1, mono, SAMPLE_RATE Hz, written as 16-bit PCM."""
    data = b"".join(struct.pack("<h", max(-32767, min(32767, round(s * 32767)))) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, SAMPLE_RATE, SAMPLE_RATE * 2, 2, 16)
    return (b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE"
            + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"data" + struct.pack("<I", len(data)) + data)


def tone(frequency, seconds, harmonics=((1, 1.0),), decay=6.0, level=0.5):
    count = int(seconds * SAMPLE_RATE)
    attack = int(0.006 * SAMPLE_RATE)
    out = []
    for i in range(count):
        t = i / SAMPLE_RATE
        envelope = min(1.0, i / attack) * math.exp(-decay * t) * min(1.0, (count - i) / attack)
        value = sum(weight * math.sin(2 * math.pi * frequency * n * t) for n, weight in harmonics)
        out.append(level * envelope * value)
    return out


def complete_sound():
    bell = ((1, 1.0), (2, 0.25), (3, 0.08))
    return (tone(880.0, 0.11, bell) + tone(1174.7, 0.11, bell)
            + tone(1760.0, 0.28, bell, decay=8.0))


def error_sound():
    buzz = ((1, 1.0), (3, 0.3), (5, 0.15))
    return tone(311.1, 0.16, buzz, decay=3.0) + tone(207.7, 0.32, buzz, decay=4.0)


SOUNDS = {"complete.wav": complete_sound, "error.wav": error_sound}


# ---- example bookmarks --------------------------------------------------------------------------

# A bookmark file holds its URL and nothing else: no line end. Both point at a test server on the
# phone's own loopback, as `tests/servers/http_server.py --port 8080` serves one.
BOOKMARKS = {
    "Local file.url": "http://127.0.0.1:8080/file.bin",
    "Examples/Sample file.url": "http://127.0.0.1:8080/sample.bin",
}


# ---- output ---------------------------------------------------------------------------------------

def weather_outputs():
    return {name: (lambda layers=layers: png_file(PICTURE_SIZE, PICTURE_SIZE,
                                                   paint(layers, PICTURE_SIZE, PICTURE_SAMPLES)))
            for name, layers in WEATHER_PICTURES.items()}


def outputs():
    files = {"img/" + name: (lambda layers=layers: png_file(ICON_SIZE, ICON_SIZE, paint(layers)))
             for name, layers in ICONS.items()}
    files.update({"sounds/" + name: (lambda make=make: wav_file(make()))
                  for name, make in SOUNDS.items()})
    files["lang.txt"] = lang_file
    return files


def bookmark_outputs():
    return {name: (lambda url=url: url.encode("ascii")) for name, url in BOOKMARKS.items()}


def main(arguments):
    kinds = {"--weather": weather_outputs, "--bookmarks": bookmark_outputs}
    chosen = [kinds[argument] for argument in arguments if argument in kinds]
    arguments = [argument for argument in arguments if argument not in kinds]
    if len(chosen) > 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    made = chosen[0]() if chosen else outputs()
    if arguments == ["--list"]:
        for name in made:
            print(name)
        return 0
    if len(arguments) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = arguments[0]
    for name, make in made.items():
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # Written aside and renamed, so that an interrupted build leaves no half file behind.
        with open(path + ".part", "wb") as out:
            out.write(make())
        os.replace(path + ".part", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
