"""Starting Pelkan on a new phone: the configuration file, the drives, the program image."""

import os
import struct
import unittest

from phonesim import PhoneCase


def default_configuration():
    """The configuration block built from its table of items, independently of the program."""
    def header(kind, title, low, high):
        return struct.pack("<I32sII", kind, title.encode(), low, high)

    def text(value):
        return value.encode().ljust(128, b"\0")

    def number(value):
        return struct.pack("<i", value)

    block = b"".join([
        header(9, "Paths setup", 1, 0),
        header(2, "Pelkan folder", 3, 127), text("4:\\ZBin\\Pelkan\\"),
        header(2, "Downloads folder", 3, 127), text("4:\\ZBin\\Pelkan\\Downloads\\"),
        header(9, "", 0, 0),
        header(9, "Notify setup", 1, 0),
        header(1, "Sound volume", 0, 6), number(6),
        header(1, "Vibra power", 0, 100), number(10),
        header(9, "", 0, 0),
        header(9, "Logs setup", 1, 0),
        header(11, "Save logs to files", 0, 3), number(0),
        header(11, "Log date/time", 0, 3), number(1),
        header(9, "", 0, 0),
        header(9, "Icon setup", 1, 0),
        header(11, "Show icon on IDLE", 0, 3), number(1),
        header(7, "IDLE icon position", 0, 0), number(0), number(35),
        header(11, "Show icon in iconbar", 0, 3), number(0),
        header(1, "Normal icon", 0, 10000), number(2500),
        header(1, "Download icon", 0, 10000), number(2501),
        header(9, "", 0, 0),
        header(11, "Close GUI after add", 0, 3), number(1),
        header(11, "Realtime write", 0, 3), number(0),
    ])
    assert len(block) == 1228
    return block


START = "trace on\ninstall\nrun 4:\\ZBin\\Pelkan.elf\nwait 1\nquit\n"


class Startup(PhoneCase):
    def test_first_start_writes_the_default_configuration_to_the_card(self):
        result = self.phonesim(START)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(self.read(4, "ZBin", "etc", "Pelkan.bcfg"), default_configuration())
        self.assertFalse(os.path.exists(self.host(0, "ZBin", "etc", "Pelkan.bcfg")))
        self.assertIn("open 4:\\ZBin\\etc\\Pelkan.bcfg flags 0x302", result.trace("file"))
        self.assertIn("load 4:\\ZBin\\Pelkan.elf", result.trace("loader"))

    def test_a_locked_or_missing_card_sends_the_configuration_to_the_flash(self):
        scripts = {
            "readonly": "trace on\ninstall\ncard readonly\nrun 4:\\ZBin\\Pelkan.elf\nwait 1\nquit\n",
            "off": "trace on\ninstall 0\ncard off\nrun 0:\\ZBin\\Pelkan.elf\nwait 1\nquit\n",
        }
        for name, script in scripts.items():
            with self.subTest(name):
                for drive in (0, 4):
                    path = self.host(drive, "ZBin", "etc", "Pelkan.bcfg")
                    if os.path.exists(path):
                        os.remove(path)
                result = self.phonesim(script)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(self.read(0, "ZBin", "etc", "Pelkan.bcfg"),
                                 default_configuration())
                self.assertFalse(os.path.exists(self.host(4, "ZBin", "etc", "Pelkan.bcfg")))
                self.assertFalse(any(line.startswith("open 4:") and "Pelkan.bcfg" in line
                                     and "0x8000" not in line for line in result.trace("file")))

    def test_an_existing_configuration_is_kept(self):
        custom = bytearray(default_configuration())
        custom[520:524] = (2).to_bytes(4, "little")
        os.makedirs(self.host(4, "ZBin", "etc"))
        with open(self.host(4, "ZBin", "etc", "Pelkan.bcfg"), "wb") as f:
            f.write(bytes(custom) + b"tail")
        result = self.phonesim(START)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(self.read(4, "ZBin", "etc", "Pelkan.bcfg"), bytes(custom) + b"tail")

    def test_failures_say_why_and_exit_non_zero(self):
        os.makedirs(self.host(4, "ZBin"))
        with open(self.host(4, "ZBin", "broken.elf"), "wb") as f:
            f.write(b"this is not a program image")
        cases = {
            "no image": ("run 4:\\ZBin\\Missing.elf\n", "no program image"),
            "not an image": ("run 4:\\ZBin\\broken.elf\n", "not a program image"),
            "outside the drive": ("run 4:\\..\\..\\etc\\passwd\n", "no program image"),
            "unknown command": ("launch 4:\\ZBin\\Pelkan.elf\n", "unknown command"),
            "bad argument": ("wait soon\n", "usage: wait"),
        }
        for name, (script, reason) in cases.items():
            with self.subTest(name):
                result = self.phonesim(script + "quit\n")
                self.assertEqual(result.status, 1)
                self.assertIn(reason, result.stderr)
                self.assertIn("line 1", result.stderr)

    def test_a_message_to_a_name_no_process_has_is_sent_with_a_word_on_standard_error(self):
        # Pelkan's daemon is "PelkanD"; "Pelkan" is its dialog process, which is not open.
        result = self.phonesim("trace on\ninstall\nrun 4:\\ZBin\\Pelkan.elf\nwait 1\n"
                               "ipc Pelkan 0 http://127.0.0.1:9/file.bin\n"
                               "ipc pelkand 1\nipc XTask 2\nipc Idle 7\nquit\n")
        self.assertEqual(result.status, 0, result.stderr)
        warnings = [line for line in result.stderr.splitlines() if "no running process" in line]
        self.assertEqual(warnings, [
            'phonesim: line 5: ipc Pelkan 0 http://127.0.0.1:9/file.bin: no running process is '
            'named "Pelkan" (sent all the same)'])
        self.assertEqual(result.trace("ipc"), ["to Pelkan sub 0", "to pelkand sub 1",
                                               "to XTask sub 2", "to Idle sub 7"])
        # Nothing answered: no download was made of the URL.
        self.assertNotIn("127.0.0.1:9", result.stdout)


if __name__ == "__main__":
    unittest.main()
