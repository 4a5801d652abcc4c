"""Pictures as rows of (red, green, blue) tuples: PNG files as the phone writes them, and X window
dumps as xwd writes them."""

import struct
import zlib


class Picture:
    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows  # rows[y][x] = (r, g, b)

    def crop(self, left, top, width, height):
        return Picture(width, height, [row[left:left + width] for row in self.rows[top:top + height]])

    def scaled(self, factor):
        rows = []
        for row in self.rows:
            wide = [pixel for pixel in row for _ in range(factor)]
            rows.extend(list(wide) for _ in range(factor))
        return Picture(self.width * factor, self.height * factor, rows)

    def differences(self, other):
        """Pixels that differ, as (x, y, mine, theirs); all of them when the sizes differ."""
        if (self.width, self.height) != (other.width, other.height):
            return [(-1, -1, (self.width, self.height), (other.width, other.height))]
        return [(x, y, a, b) for y, (mine, theirs) in enumerate(zip(self.rows, other.rows))
                for x, (a, b) in enumerate(zip(mine, theirs)) if a != b]


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """8-bit RGB or RGBA, not interlaced: what the phone's `shot` writes."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    position, compressed = 8, b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
        elif kind == b"IDAT":
            compressed += body
        position += 12 + length
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(compressed)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + _paeth(left, up, corner)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return Picture(width, height, rows)


def write_png(picture, path):
    raw = b"".join(b"\0" + bytes(value for pixel in row for value in pixel) for row in picture.rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def read_xwd(data):
    """A TrueColor window dump of 24 or 32 bits a pixel, as `xwd -id WINDOW` writes it."""
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, _, _, width, height, _, byte_order, _, _, _, bits_per_pixel,
     bytes_per_line, visual_class, red_mask, green_mask, blue_mask, _, _, colours) = fields[:20]
    assert version == 7 and visual_class in (4, 5) and bits_per_pixel in (24, 32), fields
    pixels = header_size + colours * 12
    order = "<" if byte_order == 0 else ">"
    size = bits_per_pixel // 8

    def channel(value, mask):
        shift = (mask & -mask).bit_length() - 1
        return (value & mask) >> shift

    rows = []
    for y in range(height):
        line = data[pixels + y * bytes_per_line:pixels + y * bytes_per_line + width * size]
        row = []
        for x in range(width):
            chunk = line[x * size:(x + 1) * size]
            value = int.from_bytes(chunk, "little" if order == "<" else "big")
            row.append((channel(value, red_mask), channel(value, green_mask),
                        channel(value, blue_mask)))
        rows.append(row)
    return Picture(width, height, rows)
