"""Pelkan in the phone as a person uses it: a URL handed over, the dialog confirmed, the list, the
files on the card, the queue file across restarts and kills, against the project's HTTP server."""

import json
import os
import re
import resource
import signal
import subprocess
import time
import unittest

from phonesim import BUILD_DIR, PHONESIM, SOURCE_DIR, PhoneCase, ServerProcess, pattern

SERVER = os.path.join(SOURCE_DIR, "tests", "servers", "http_server.py")
CARD_FOLDER = ("ZBin", "Pelkan", "Downloads")


class Server(ServerProcess):
    """The project's HTTP test server on a loopback port, serving `folder`."""

    def __init__(self, folder, rules=None):
        # Beside the folder and named after it: tests that run at the same time keep their own.
        self.rules = os.path.join(os.path.dirname(os.path.abspath(folder)),
                                  os.path.basename(os.path.abspath(folder)) + "-rules.json")
        self.log = self.rules[:-len("-rules.json")] + "-requests.log"
        with open(self.rules, "w") as f:
            json.dump(rules or {}, f)
        super().__init__(SERVER, "--root", folder, "--rules", self.rules, "--log", self.log)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def requests(self):
        """Every request the server got, in order, as the log keeps it."""
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f if line.strip()]

    def stop(self):
        super().stop()
        os.remove(self.rules)
        if os.path.exists(self.log):
            os.remove(self.log)


class Downloads(PhoneCase):
    def setUp(self):
        super().setUp()
        self.www = os.path.join(self.root, "..", os.path.basename(self.root) + "-www")
        os.makedirs(self.www)
        self.addCleanup(lambda: __import__("shutil").rmtree(self.www, True))
        with open(os.path.join(self.www, "a.bin"), "wb") as f:
            f.write(pattern(300000))
        self.server = Server(self.www)
        self.addCleanup(self.server.stop)

    def write_stopped_download(self, url, size, downloaded):
        """A queue file left by a phone switched off while a.bin downloaded from `url`: the
        download is loaded as stopped, with `size` known and `downloaded` bytes counted."""
        full = "4:\\ZBin\\Pelkan\\Downloads\\a.bin"
        with open(self.host(4, "ZBin", "Pelkan", "List.txt"), "wb") as f:
            f.write(("Pelkan downloads list\r\nGeneratedDateTime=01.01.2026 10:00:00\r\n"
                     "TotalDownloads=1\r\n\r\nDownload 1:\r\nFileName=a.bin\r\nFullName=%s\r\n"
                     "SaveTo=4:\\ZBin\\Pelkan\\Downloads\\\r\nURL=%s\r\nState=4\r\n"
                     "Size=%d\r\nDownloaded=%d\r\n\r\n" % (full, url, size, downloaded)).encode())

    def start(self, close_gui="0"):
        return ("install\nrun 4:\\ZBin\\Pelkan.elf\n"
                "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Close GUI after add\" %s\n" % close_gui)

    def test_a_handed_over_url_downloads_as_a_user_confirms_it(self):
        result = self.phonesim(
            "trace on\n" + self.start() +
            "ipc PelkanD 0 %s\n" % self.server.url("/a.bin") +
            "wait-until \"URL:\" 10\nscreen\n"
            "key lsoft\n"
            "wait-until \"Completed\" 60\nscreen\nquit\n", clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        screens = result.stdout
        # The dialog showed the URL and the configured folder.
        self.assertIn(self.server.url("/a.bin"), screens)
        self.assertIn("4:\\ZBin\\Pelkan\\Downloads\\", screens)
        # The list shows the new download first, completed.
        self.assertRegex(screens, r"a\.bin \| .*Completed")
        self.assertEqual(self.read(4, *CARD_FOLDER, "a.bin"), pattern(300000))
        self.assertTrue(any("complete.wav" in line for line in result.trace("sound")))
        queue = self.read(4, "ZBin", "Pelkan", "List.txt").decode()
        self.assertIn("FileName=a.bin\r\n", queue)
        self.assertIn("State=5\r\n", queue)

    def test_line_ends_in_a_handed_over_url_add_no_lines_to_the_queue(self):
        planted = "%0d%0aSaveTo=4:%5cZBin%5c%0d%0aFullName=4:%5cZBin%5cPelkan.elf%0d%0a"
        result = self.phonesim(
            self.start() + "ipc PelkanD 0 %s\n" % self.server.url("/a.bin" + planted) +
            "wait-until \"URL:\" 10\nkey lsoft\nwait-until \"Error|Completed\" 60\nquit\n",
            clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        elf = self.read(4, "ZBin", "Pelkan.elf")
        queue = self.read(4, "ZBin", "Pelkan", "List.txt").decode("latin-1")
        lines = queue.split("\r\n")
        self.assertEqual([line for line in lines if line.startswith("SaveTo=")],
                         ["SaveTo=4:\\ZBin\\Pelkan\\Downloads\\"], queue)
        self.assertEqual(len([line for line in lines if line.startswith("FullName=")]), 1, queue)
        self.assertNotIn("\n", queue.replace("\r\n", ""))
        # Restarted and started again, the download writes only inside its folder.
        result = self.phonesim(
            "run 4:\\ZBin\\Pelkan.elf\nipc PelkanD 0\nwait-until \"Pelkan\" 10\n"
            "key lsoft\nwait-until \"Start\" 10\nkey down\nkey enter\n"
            "wait-until \"Error|Completed\" 60\n"
            "quit\n", clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        self.assertEqual(self.read(4, "ZBin", "Pelkan.elf"), elf)

    def test_the_green_key_opens_an_empty_dialog_that_wants_a_url(self):
        result = self.phonesim(
            self.start() + "ipc PelkanD 0\nwait-until \"Pelkan\" 10\n"
            "key green\nwait-until \"URL:\" 10\nscreen\n"
            "key lsoft\nwait 0.5\nscreen\nquit\n")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        self.assertIn("http://", result.stdout)
        self.assertIn("Enter URL, please!", result.stdout + "\n".join(result.trace("message")))

    def test_a_restart_loads_running_downloads_as_stopped_and_resumes_them(self):
        # A queue file left by a phone switched off while a download ran, and its first bytes.
        os.makedirs(self.host(4, *CARD_FOLDER))
        with open(self.host(4, *CARD_FOLDER, "a.bin"), "wb") as f:
            f.write(pattern(300000)[:100000])
        self.write_stopped_download(self.server.url("/a.bin"), 300000, 100000)
        result = self.phonesim(
            self.start() + "ipc PelkanD 0\nwait-until \"Stopped\" 10\nscreen\n"
            "key lsoft\nwait-until \"Start\" 10\nkey down\nkey lsoft\n"
            "wait-until \"Completed\" 60\nscreen\nquit\n", clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        self.assertEqual(self.read(4, *CARD_FOLDER, "a.bin"), pattern(300000))

    def test_a_resume_redirected_to_a_file_of_another_size_starts_it_again(self):
        # The first bytes of an older file of 500000 bytes; its URL now leads elsewhere, where
        # the file is another one, of 300000 bytes.
        os.makedirs(self.host(4, *CARD_FOLDER))
        with open(self.host(4, *CARD_FOLDER, "a.bin"), "wb") as f:
            f.write(b"old!" * 25000)
        with open(self.server.rules, "w") as f:
            json.dump({"/old/a.bin": {"status": 302, "location": "/a.bin"}}, f)
        self.write_stopped_download(self.server.url("/old/a.bin"), 500000, 100000)
        result = self.phonesim(
            self.start() + "ipc PelkanD 0\nwait-until \"Stopped\" 10\n"
            "key lsoft\nwait-until \"Start\" 10\nkey down\nkey lsoft\n"
            "wait-until \"Completed|Error\" 60\nscreen\nquit\n", clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        self.assertIn("Completed", result.stdout)
        self.assertEqual(self.read(4, *CARD_FOLDER, "a.bin"), pattern(300000))
        # The rest asked for at both places; the answer of the second was of another size, so
        # the whole file was asked for after it.
        asked = [(r["path"], r["headers"].get("Range")) for r in self.server.requests()]
        self.assertEqual(asked, [("/old/a.bin", "bytes=100000-"), ("//a.bin", "bytes=100000-"),
                                 ("//a.bin", None)])
        queue = self.read(4, "ZBin", "Pelkan", "List.txt").decode()
        self.assertIn("Size=300000\r\n", queue)


class FullCard(PhoneCase):
    """A card that takes part of a file and refuses the rest: the host's limit on the size of a
    file that phonesim writes stands for it, so the refusal comes from the host itself."""

    def setUp(self):
        super().setUp()
        self.www = os.path.join(self.root, "..", os.path.basename(self.root) + "-fullwww")
        os.makedirs(self.www)
        self.addCleanup(lambda: __import__("shutil").rmtree(self.www, True))
        # Above what the phone writes of its own (the program image it loads among them).
        image = os.path.getsize(os.path.join(BUILD_DIR, "bin", "Pelkan.elf"))
        self.limit = max(4 << 20, image + (1 << 20))
        self.body = os.urandom(self.limit + 300000)
        with open(os.path.join(self.www, "big.bin"), "wb") as f:
            f.write(self.body)
        self.server = Server(self.www)
        self.addCleanup(self.server.stop)

    def limited(self):
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (self.limit, resource.RLIM_INFINITY))

    def test_a_download_the_card_cannot_hold_ends_in_error(self):
        result = self.phonesim(
            "install\nrun 4:\\ZBin\\Pelkan.elf\n"
            "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Close GUI after add\" 0\n"
            "ipc PelkanD 0 %s\n" % self.server.url("/big.bin") +
            "wait-until \"URL:\" 10\nkey lsoft\n"
            "wait-until \"big\\.bin \\| .*(Error|Completed)\" 60\nscreen\nquit\n",
            clock="real", preexec_fn=self.limited)
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        self.assertRegex(result.stdout, r"big\.bin \| .*Error")
        self.assertNotIn("Completed", result.stdout)
        self.assertEqual(self.read(4, *CARD_FOLDER, "big.bin"), self.body[:self.limit])
        queue = self.read(4, "ZBin", "Pelkan", "List.txt").decode()
        self.assertIn("State=1\r\n", queue)
        self.assertIn("Downloaded=%d\r\n" % self.limit, queue)


class Kills(PhoneCase):
    """SIGKILL at any moment never leaves the queue file missing or half written."""

    def setUp(self):
        super().setUp()
        self.www = os.path.join(self.root, "..", os.path.basename(self.root) + "-killwww")
        os.makedirs(self.www)
        self.addCleanup(lambda: __import__("shutil").rmtree(self.www, True))
        for i in range(4):
            with open(os.path.join(self.www, "k%d.bin" % i), "wb") as f:
                f.write(os.urandom(2000000))
        self.server = Server(self.www)
        self.addCleanup(self.server.stop)

    def test_killing_the_phone_during_downloads_and_saves(self):
        queue_path = self.host(4, "ZBin", "Pelkan", "List.txt")
        for attempt in range(12):
            script = ("install\nrun 4:\\ZBin\\Pelkan.elf\n"
                      "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Close GUI after add\" 0\n")
            for i in range(4):
                script += ("ipc PelkanD 0 %s\nwait-until \"URL:\" 10\nkey lsoft\n"
                           % self.server.url("/k%d.bin" % i))
            script += "wait 30\nquit\n"
            process = subprocess.Popen(
                [PHONESIM, "--root", self.root, "--headless", "--script", "-"],
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                text=True)
            process.stdin.write(script)
            process.stdin.close()
            time.sleep(0.3 + 0.15 * attempt)
            process.send_signal(signal.SIGKILL)
            process.wait()
            if not os.path.exists(queue_path):
                # Before the first save nothing has been written; a later kill must find one.
                self.assertEqual(attempt, 0, "the queue file went missing")
                continue
            with open(queue_path, "rb") as f:
                queue = f.read().decode("latin-1")
            self.assertTrue(queue.startswith("Pelkan downloads list\r\n"), queue[:200])
            count = int(re.search(r"TotalDownloads=(\d+)\r\n", queue).group(1))
            self.assertEqual(queue.count("\r\nDownloaded="), count)
            self.assertTrue(queue.endswith("\r\n\r\n"), queue[-200:])


if __name__ == "__main__":
    unittest.main()
