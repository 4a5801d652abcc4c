"""Pelkan on the phone's small, middle and large screens: the list and the new-download dialog laid
out for each, the header and the soft-key bar as tall as the screen's metrics say, and every text
the dump holds whole."""

import os
import unittest

from phonesim import PhoneCase
from pictures import read_png

# Screen, header band (rows 0 to the header height, both included), soft-key bar.
SIZES = [((132, 176), 22, 19), ((176, 220), 24, 22), ((240, 320), 29, 26)]

URL = "http://127.0.0.1:9/files/Holiday%20pictures%20from%20the%20summer%20of%202023.zip"


def dark(pixel, limit):
    return sum(pixel) / 3 < limit


def band_from_top(picture, x, limit):
    rows = 0
    while rows < picture.height and dark(picture.rows[rows][x], limit):
        rows += 1
    return rows


def band_from_bottom(picture, x, limit):
    rows = 0
    while rows < picture.height and dark(picture.rows[picture.height - 1 - rows][x], limit):
        rows += 1
    return rows


def dumps(stdout):
    found, current = [], []
    for line in stdout.splitlines():
        current.append(line)
        if line.startswith("[") and " | [" in line:
            found.append(current)
            current = []
    return found


class ScreenSizes(PhoneCase):
    def test_the_list_and_the_dialog_follow_the_screen(self):
        for (width, height), header_rows, bar_rows in SIZES:
            with self.subTest(screen="%dx%d" % (width, height)):
                shots = os.path.join(self.root, "shots-%d" % width)
                os.makedirs(shots)
                result = self.phonesim(
                    "install\nrun 4:\\ZBin\\Pelkan.elf\nipc PelkanD 0\n"
                    "shot %s/list.png\nscreen\n" % shots +
                    "ipc PelkanD 0 %s\nwait-until \"URL:\" 5\n" % URL +
                    "shot %s/dialog.png\nscreen\nquit\n" % shots,
                    "--screen", "%dx%d" % (width, height))
                self.assertEqual(result.status, 0, result.stderr)
                shown = dumps(result.stdout)
                self.assertEqual(shown[0], ["Pelkan", "Empty", "[Options] | [Close]"])
                # The URL is wrapped, never cut: the dump holds all of it.
                self.assertEqual(shown[1][:3], ["New download", "  URL:",
                                                "> " + URL.replace("%20", " ") + "|"])
                self.assertEqual(shown[1][-1], "[OK] | [Clear]")
                for name in ("list", "dialog"):
                    picture = read_png(os.path.join(shots, name + ".png"))
                    self.assertEqual((picture.width, picture.height), (width, height))
                    # Pelkan places its headers from the metrics services, the phone its bar.
                    self.assertEqual(band_from_top(picture, 1, 160), header_rows, name)
                    self.assertEqual(band_from_bottom(picture, 1, 130), bar_rows, name)


if __name__ == "__main__":
    unittest.main()
