"""What a person finds out about a download on the phone: its log in the viewer (why it failed,
scrolled by key and long press), its info screen (which opens the file) and the traffic screen,
against the project's HTTP server."""

import os
import re
import socket
import unittest

from phonesim import PhoneCase
from test_downloads import Server

START = ("install\nrun 4:\\ZBin\\Pelkan.elf\n"
         "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Close GUI after add\" 0\n")


def refused_port():
    """A loopback port nothing listens on (it was just given up)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def screens_after_keys(stdout):
    """The screen printed after each key, by the key's trace line: [(key, [lines])]."""
    found = []
    for line in stdout.splitlines():
        if line.startswith("trace key: "):
            found.append((line[len("trace key: "):], []))
        elif found and not line.startswith("trace "):
            found[-1][1].append(line)
    return found


class InfoAndLog(PhoneCase):
    def setUp(self):
        super().setUp()
        self.www = os.path.join(self.root, "..", os.path.basename(self.root) + "-www")
        os.makedirs(self.www)
        self.addCleanup(lambda: __import__("shutil").rmtree(self.www, True))
        with open(os.path.join(self.www, "notes.txt"), "w") as f:
            f.write("first line\nsecond line\n")
        self.server = Server(self.www, {"/many.txt": {"extra_headers": 100, "body": "x\n"}})
        self.addCleanup(self.server.stop)

    def download(self, url, until):
        return ("ipc PelkanD 0 %s\nwait-until \"URL:\" 10\nkey lsoft\nwait-until \"%s\" 30\n" %
                (url, until))

    def test_a_failed_download_shows_why_in_its_log(self):
        refused = "http://127.0.0.1:%d/gone.bin" % refused_port()
        result = self.phonesim(
            "trace on\n" + START +
            self.download(self.server.url("/missing.bin"), "missing.bin \\\\| Error") +
            self.download(refused, "gone.bin \\\\| Error") +
            # The newest first: the refused connection, then the missing file.
            "key enter\nscreen\nkey rsoft\nkey down\nkey enter\nscreen\nquit\n")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        found = screens_after_keys(result.stdout)
        refused_log, missing_log = found[-4][1], found[-1][1]
        self.assertEqual(refused_log[0], "Download started")
        self.assertEqual(refused_log[-1], "Connection closed before the response!")
        self.assertEqual(missing_log[0], "Download started")
        self.assertEqual(missing_log[-3:],
                         ["Got response code: 404", "Got response reason: \"Not Found\"",
                          "The server answered with an error!"])

    def test_a_log_of_a_hundred_lines_scrolls_by_key_and_long_press(self):
        keys = ["6", "4", "4", "down", "8", "up", "down long", "up long"] + ["6"] * 6
        result = self.phonesim(
            "trace on\n" + START +
            "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Save logs to files\" 1\n" +
            self.download(self.server.url("/many.txt"), "Completed") + "key enter\nscreen\n" +
            "".join("key %s\nscreen\n" % key for key in keys) + "quit\n")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        # The log's lines as its file holds them (a line that ends in CR LF gets a second).
        with open(self.host(4, "ZBin", "Pelkan", "Logs", "many.txt.log"), "rb") as f:
            # Each line stamped with the date and time, which the screen does not show.
            lines = [re.sub(r"^\[[^]]*\] ", "", line)
                     for line in f.read().decode().split("\r\n") if line]
        self.assertGreaterEqual(len(lines), 100)
        shown = screens_after_keys(result.stdout)[-len(keys) - 1:]
        page = len(shown[0][1])
        self.assertGreater(page, 10)
        # A long press is a press and then the holding: a line, then a page.
        expected = [0, page, 0, 0, 1, 2, 1, 2 + page, 1]
        at = 1
        for _ in range(6):
            at = min(at + page, len(lines) - page)
            expected.append(at)
        for (key, rows), start in zip(shown, expected):
            self.assertEqual(rows, lines[start:start + page], "after key %s" % key)

    def test_the_info_screen_of_a_completed_download_opens_its_file(self):
        result = self.phonesim(
            "trace on\n" + START + self.download(self.server.url("/notes.txt"), "Completed") +
            "key star\nscreen\nkey down\nkey down\nkey enter\nscreen\nshot %s\nkey rsoft\nscreen\n"
            "quit\n" % os.path.join(self.root, "opened.png"))
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        found = screens_after_keys(result.stdout)
        info, opened, back = found[-5][1], found[-2][1], found[-1][1]
        self.assertEqual(info[0], "Info")
        self.assertIn("  Completed", info)
        self.assertIn("  23 b (100%)", info)
        self.assertEqual(info[-2], "  Open file")
        self.assertEqual(result.trace("opener"),
                         ["open 4:\\ZBin\\Pelkan\\Downloads\\notes.txt as text"])
        self.assertEqual(opened, ["notes.txt", "first line", "second line", "[] | [Close]"])
        self.assertTrue(os.path.getsize(os.path.join(self.root, "opened.png")) > 0)
        self.assertEqual(back[0], "Info")

    def test_a_completed_download_given_another_url_fetches_it_afresh_beside_its_file(self):
        # Another resource of the same name, longer than the file on the card: resumed, its
        # tail would be appended to the first file's bytes.
        os.makedirs(os.path.join(self.www, "other"))
        other = b"another file of the same name, longer than the first\n" * 10
        with open(os.path.join(self.www, "other", "notes.txt"), "wb") as f:
            f.write(other)
        first = self.phonesim(
            START + self.download(self.server.url("/notes.txt"), "Completed") +
            # The URL's last 9 characters ("notes.txt") cleared, another path typed, "OK".
            "key star\n" + "key rsoft\n" * 9 + "type other/notes.txt\nkey lsoft\nscreen\n"
            "key star\nscreen\nkey red\nquit\n")
        self.assertEqual(first.status, 0, first.stderr + first.stdout[-3000:])
        screens = first.stdout.split("[Options] | [Close]\n")
        # Stopped, under a free name, with no sizes: nothing of the new URL is on the card yet.
        self.assertRegex(screens[-2], r"> notes\(1\)\.txt \| .*Stopped")
        self.assertRegex(screens[-1], r"Download state:\n  Stopped\n  URL:\n> %s\|" %
                         re.escape(self.server.url("/other/notes.txt")))
        self.assertIn("File size:\n  Unknown\n  Loaded size:\n  0 b\n", screens[-1])
        # After a restart, as after none: "Start" fetches the new URL from its first byte.
        second = self.phonesim("run 4:\\ZBin\\Pelkan.elf\nrun 4:\\ZBin\\Pelkan.elf\n"
                               "wait-until Stopped 10\nkey lsoft\nkey down\nkey lsoft\n"
                               "wait-until \"notes\\(1\\)\\.txt \\| .*Completed\" 30\nquit\n")
        self.assertEqual(second.status, 0, second.stderr + second.stdout[-3000:])
        self.assertEqual(self.read(4, "ZBin", "Pelkan", "Downloads", "notes(1).txt"), other)
        self.assertEqual(self.read(4, "ZBin", "Pelkan", "Downloads", "notes.txt"),
                         b"first line\nsecond line\n")

    def test_the_traffic_screen_with_and_without_downloads(self):
        result = self.phonesim(
            "trace on\n" + START + "ipc PelkanD 0\nwait-until Pelkan 10\n"
            # The options of an empty list: New download, Traffic, Settings, About.
            "key lsoft\nkey down\nkey lsoft\nscreen\nkey rsoft\n" +
            self.download(self.server.url("/notes.txt"), "Completed") +
            "key lsoft\nkey down\nkey down\nkey down\nkey lsoft\nscreen\nquit\n")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        found = screens_after_keys(result.stdout)
        empty = [rows for key, rows in found if rows and rows[0] == "Traffic"][0]
        full = [rows for key, rows in found if rows and rows[0] == "Traffic"][-1]
        self.assertEqual(empty, ["Traffic", "  Total sended:", "  0 b", "  Total received:",
                                 "  0 b", "[Cancel] | [OK]"])
        self.assertEqual(full[1], "  Sended:")
        self.assertEqual(full[3], "  Received:")
        self.assertEqual(full[5:9:2], ["  Total sended:", "  Total received:"])
        # One download so far: its bytes are the program's.
        self.assertEqual(full[2], full[6])
        self.assertEqual(full[4], full[8])
        self.assertRegex(full[4], r"^  \d+ b$")


if __name__ == "__main__":
    unittest.main()
