"""The ARM images on the phone's emulated CPU, against the host images: the same walks through
every program and screen (the list and the new-download dialog, bookmarks and the folder chooser,
a download and one through a redirect, its info and log screens, the traffic screen, the settings screen, the weather
forecast's four periods) give the same screen dumps, byte-identical screenshots and the same
files. ARM_IMAGES names the folder of the device's Pelkan.elf and weather.elf; without it (or in a
phone that runs host images only) there is nothing to compare."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from phonesim import PHONESIM, PhoneCase
from test_downloads import Server, pattern
from test_weather import Informer

ARM_IMAGES = os.environ.get("ARM_IMAGES", "")

# Pelkan without timestamps in its logs, which would differ between two runs by the wall clock.
START = ("install\nrun 4:\\ZBin\\Pelkan.elf\n"
         "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Log date/time\" 0\n"
         "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Close GUI after add\" 0\n")
OPEN_BOOKMARKS = ("ipc PelkanD 0\nwait-until \"Pelkan\" 10\nkey green\nwait-until \"URL:\" 10\n"
                  "key enter\nkey lsoft\nwait-until \"^Bookmarks\" 10\n")


def walks(url):
    """Scripts by name, each taking a screenshot wherever it prints the screen."""
    return {
        "list, dialog, bookmarks, download, info, log": START + OPEN_BOOKMARKS +
        "key lsoft\nwait-until \"Add folder\" 5\nkey down\nkey down\nkey lsoft\n"
        "wait-until \"Name:\" 5\ntype Files\nkey lsoft\nwait-until \"  Files\" 5\nscreen\n"
        "key down\nkey enter\nwait-until \"> \\.\\.\\.\" 5\nkey lsoft\nkey lsoft\n"
        "wait-until \"URL:\" 5\ntype Test file\nkey down\ntype %s\nscreen\nkey lsoft\n"
        "wait-until \"Test file\" 5\nscreen\nkey down\nkey enter\nwait-until \"New download\" 5\n"
        "screen\nkey lsoft\nwait-until \"Completed\" 60\nscreen\n"
        # The info screen, then the log.
        "key star\nscreen\nkey rsoft\nkey enter\nscreen\nkey rsoft\nscreen\n"
        # Options, the traffic screen.
        "key lsoft\nkey down\nkey lsoft\nscreen\nkey rsoft\nquit\n" % (url + "/a.bin"),
        "folder chooser and a redirect": START +
        "ipc PelkanD 0 %s\nwait-until \"URL:\" 10\n" % (url + "/moved") +
        "key down\nkey enter\nkey down\nkey lsoft\nkey enter\nkey lsoft\n"
        "wait-until \"Select folder\" 5\nscreen\n"
        "key down\nkey enter\nwait-until \"> \\.\\.\\.\" 5\nscreen\nkey down\nkey enter\n"
        "wait-until \"Rock\" 5\nkey down\nkey lsoft\nwait-until \"New download\" 5\nscreen\n"
        "key lsoft\nwait-until \"Completed\" 60\nscreen\nquit\n",
        "settings screen": "install\nrun 4:\\ZBin\\Pelkan.elf\nipc PelkanD 0\n"
        "key lsoft\nkey up\nkey up\nkey lsoft\nwait-until \"Pelkan.bcfg\" 5\nscreen\n"
        "key down\nkey enter\nkey enter\nscreen\nkey rsoft\nkey 3\nkey lsoft\nscreen\n"
        "key rsoft\nkey down\nkey down\nkey down\nkey lsoft\nscreen\nkey rsoft\nscreen\nquit\n",
    }


def weather_walk(port):
    return ("install\nrun 4:\\ZBin\\weather.elf\n"
            "config 4:\\ZBin\\etc\\weath.bcfg \"ID города\" 27612\n"
            "route 192.0.2.7:80 127.0.0.1:%d\nrun 4:\\ZBin\\weather.elf\n"
            "wait-until \"1/4\" 20\nscreen\nkey right\nscreen\nkey right\nscreen\nkey right\n"
            "screen\nkey right\nscreen\nkey left\nscreen\nquit\n" % port)


def with_shots(script, folder):
    """The script with a screenshot after every `screen`, numbered in order."""
    count = [0]

    def shot(match):
        count[0] += 1
        return "screen\nshot %s\n" % os.path.join(folder, "%02d.png" % count[0])
    return re.sub(r"^screen\n", shot, script, flags=re.M)


class ArmImages(PhoneCase):
    def setUp(self):
        super().setUp()
        if not ARM_IMAGES:
            self.skipTest("ARM_IMAGES is not set")
        self.www = tempfile.mkdtemp(prefix="arm-www-")
        self.addCleanup(shutil.rmtree, self.www, True)
        with open(os.path.join(self.www, "a.bin"), "wb") as f:
            f.write(pattern(200000))
        self.server = Server(self.www, {
            "/moved": {"status": 302, "location": "/a.bin"},
        })
        self.addCleanup(self.server.stop)

    def run_both(self, name, script):
        """Runs the script on a fresh phone with each kind of image; their outputs and files."""
        outputs = {}
        for kind in ("host", "arm"):
            root = tempfile.mkdtemp(prefix="phone-%s-" % kind)
            self.addCleanup(shutil.rmtree, root, True)
            os.makedirs(os.path.join(root, "4", "Music", "Rock"))
            shots = os.path.join(root, "shots")
            os.makedirs(shots)
            environment = dict(os.environ)
            environment.pop("PHONESIM_IMAGES", None)
            if kind == "arm":
                environment["PHONESIM_IMAGES"] = ARM_IMAGES
            completed = subprocess.run(
                [PHONESIM, "--root", root, "--headless", "--clock", "virtual", "--script", "-"],
                input=with_shots(script, shots), text=True, capture_output=True, timeout=300,
                env=environment)
            self.assertEqual(completed.returncode, 0,
                             "%s, %s images: %s" % (name, kind, completed.stderr +
                                                    completed.stdout[-2000:]))
            pictures = {}
            for picture in sorted(os.listdir(shots)):
                with open(os.path.join(shots, picture), "rb") as f:
                    pictures[picture] = f.read()
            files = {}
            card = os.path.join(root, "4")
            for folder, _, names in os.walk(card):
                for file_name in names:
                    if file_name.endswith(".elf"):
                        continue  # the images themselves, the one intended difference
                    path = os.path.join(folder, file_name)
                    with open(path, "rb") as f:
                        # The queue file says when it was written, by the wall clock.
                        files[os.path.relpath(path, card)] = re.sub(
                            rb"\d\d:\d\d:\d\d", b"hh:mm:ss", f.read())
            outputs[kind] = (completed.stdout.replace(root, "ROOT"), pictures, files)
        return outputs

    def assert_same(self, name, outputs):
        host, arm = outputs["host"], outputs["arm"]
        self.assertEqual(host[0], arm[0], name + ": the screen dumps")
        self.assertTrue(host[1], name + ": no screenshots taken")
        self.assertEqual(sorted(host[1]), sorted(arm[1]), name + ": the screenshots taken")
        for picture in host[1]:
            self.assertEqual(host[1][picture], arm[1][picture], "%s: screenshot %s" %
                             (name, picture))
        self.assertEqual(sorted(host[2]), sorted(arm[2]), name + ": the files on the card")
        for path in host[2]:
            self.assertEqual(host[2][path], arm[2][path], "%s: %s" % (name, path))

    def test_pelkan_walks_look_the_same_on_either_image(self):
        for name, script in walks(self.server.url("")).items():
            with self.subTest(name):
                outputs = self.run_both(name, script)
                self.assert_same(name, outputs)
                if "download" in name or "redirect" in name:
                    self.assertIn("Completed", outputs["arm"][0])

    def test_weather_periods_look_the_same_on_either_image(self):
        informer = Informer(self.www)
        self.addCleanup(informer.stop)
        outputs = self.run_both("weather", weather_walk(informer.port))
        self.assert_same("weather", outputs)
        for period in ("1/4", "2/4", "3/4", "4/4"):
            self.assertIn(period, outputs["arm"][0])


if __name__ == "__main__":
    unittest.main()
