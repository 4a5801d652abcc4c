"""Pelkan's "Settings" as a person uses it in the phone: the configuration editor's screen opened
from the list's options, values changed with the keys, the file on the card changed, and Pelkan
acting on the new values once the editor has announced them."""

import os
import struct
import unittest

from phonesim import PhoneCase
from test_downloads import Server, pattern

# Where the values stand in Pelkan's 1228-byte configuration file.
SOUND_VOLUME = 520
CLOSE_GUI = 1176


def word(data, offset):
    return struct.unpack_from("<i", data, offset)[0]


class SettingsScreen(PhoneCase):
    def setUp(self):
        super().setUp()
        self.www = os.path.join(self.root, "..", os.path.basename(self.root) + "-www")
        os.makedirs(self.www)
        self.addCleanup(lambda: __import__("shutil").rmtree(self.www, True))
        with open(os.path.join(self.www, "a.bin"), "wb") as f:
            f.write(pattern(100000))
        self.server = Server(self.www)
        self.addCleanup(self.server.stop)

    def test_values_changed_with_the_keys_are_saved_and_pelkan_follows_them(self):
        result = self.phonesim(
            "trace on\ninstall\nrun 4:\\ZBin\\Pelkan.elf\nipc PelkanD 0\n"
            # Options, up twice to "Settings" (New download, Traffic, Settings, About).
            "key lsoft\nkey up\nkey up\nkey lsoft\n"
            "wait-until \"Pelkan.bcfg\" 5\nscreen\n"
            # Notify setup, Sound volume: 6 cleared, 3 typed, saved.
            "key down\nkey enter\nkey enter\nscreen\n"
            "key rsoft\nkey 3\nkey lsoft\nscreen\n"
            # Back to the top; Close GUI after add, switched off.
            "key rsoft\nkey down\nkey down\nkey down\nkey lsoft\nscreen\n"
            "key rsoft\nscreen\n"
            "ipc PelkanD 0 %s\nwait-until \"URL:\" 10\nkey lsoft\n" % self.server.url("/a.bin") +
            "wait-until \"a\\.bin \\| .*Completed\" 60\nscreen\nquit\n", clock="real")
        self.assertEqual(result.status, 0, result.stderr + result.stdout[-3000:])
        out = result.stdout
        self.assertIn("> Paths setup | 2 items", out)
        self.assertIn("  Close GUI after add | on", out)
        self.assertIn("Sound volume\n  From 0 to 6\n> 6|\n[Save] | [Clear]", out)
        self.assertIn("> Sound volume | 3", out)
        self.assertIn("> Close GUI after add | off", out)
        self.assertEqual(result.trace("config"), [
            "4:\\ZBin\\etc\\Pelkan.bcfg: Sound volume = 3",
            "4:\\ZBin\\etc\\Pelkan.bcfg: Close GUI after add = off"])
        self.assertIn("open 4:\\ZBin\\etc\\Pelkan.bcfg with the configuration editor",
                      result.trace("opener"))
        # The file on the card holds both, and nothing else of its 1228 bytes is lost.
        data = self.read(4, "ZBin", "etc", "Pelkan.bcfg")
        self.assertEqual(len(data), 1228)
        self.assertEqual(word(data, SOUND_VOLUME), 3)
        self.assertEqual(word(data, CLOSE_GUI), 0)
        self.assertIn(b"4:\\ZBin\\Pelkan\\Downloads\\", data)
        # Pelkan reloaded them: the dialog went back to the list instead of closing it, and the
        # completion sound played at the new volume.
        self.assertRegex(out, r"a\.bin \| .*Completed")
        played = [line for line in result.trace("sound") if "complete.wav" in line]
        self.assertTrue(played and played[-1].endswith("volume 3"), result.trace("sound"))
        self.assertEqual(self.read(4, "ZBin", "Pelkan", "Downloads", "a.bin"), pattern(100000))


if __name__ == "__main__":
    unittest.main()
