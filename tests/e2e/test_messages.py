"""phonesim's messages as a newcomer reads them: each names the phone's own files and drives, says
what is wrong and what to do, and stands where the other messages stand."""

import os
import subprocess
import tempfile
import unittest

from phonesim import PHONESIM, PhoneCase


class Messages(PhoneCase):
    def test_a_failing_command_says_what_is_wrong_in_the_phones_terms(self):
        os.makedirs(self.host(4))
        with open(self.host(4, "hello.txt"), "w") as f:
            f.write("hello\n")
        cases = {
            "a text file run as a program": (
                "run 4:\\hello.txt\n",
                "line 1: run 4:\\hello.txt: 4:\\hello.txt is not a program image this phone can "
                "load: file too short"),
            "one second": (
                "wait-until \"never shown\" 1\n",
                "line 1: wait-until \"never shown\" 1: the screen did not show /never shown/ "
                "within 1 second; it shows:"),
            "a file waited for one second": (
                "wait-file 4:\\hello.txt bye 1\n",
                "no match in 4:\\hello.txt within 1 second\n"),
            "the default wait": (
                "wait-until \"never shown\"\n", "within 10 seconds; it shows:"),
            "a quota for a drive that is not there": (
                "quota 9 100\n", "line 1: quota 9 100: drive 9 is not there\n"),
            "an install onto a drive that is not there": (
                "install 7\n", "line 1: install 7: drive 7 is not there\n"),
            "settings before the program's first start": (
                "install\nconfig 4:\\ZBin\\etc\\weath.bcfg \"ID города\" 27612\n",
                "line 2: config 4:\\ZBin\\etc\\weath.bcfg \"ID города\" 27612: cannot open "
                "4:\\ZBin\\etc\\weath.bcfg: there is no such file yet (start the program once; "
                "it writes its settings)\n"),
            "settings opened before the program's first start": (
                "install\nopen 4:\\ZBin\\etc\\Pelkan.bcfg\n",
                "start the program once; it writes its settings"),
        }
        for name, (script, message) in cases.items():
            with self.subTest(name):
                result = self.phonesim(script + "quit\n")
                self.assertEqual(result.status, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("/proc/", result.stderr)

    def test_settings_written_by_the_first_start_are_then_found(self):
        result = self.phonesim("install\nrun 4:\\ZBin\\weather.elf\n"
                               "config 4:\\ZBin\\etc\\weath.bcfg \"ID города\" 27612\nquit\n")
        self.assertEqual(result.status, 0, result.stderr)

    def test_a_root_that_is_a_file_is_named_at_once(self):
        with tempfile.NamedTemporaryFile(prefix="phone-root-") as root:
            completed = subprocess.run(
                [PHONESIM, "--root", root.name, "--headless", "--script", "-"],
                input="install\nquit\n", text=True, capture_output=True, timeout=60)
        self.assertEqual(completed.returncode, 1)
        self.assertEqual(completed.stderr, "phonesim: --root %s is not a folder\n" % root.name)

    def test_a_drive_folder_that_is_a_file_is_named_by_install(self):
        with open(self.host(4), "w") as f:
            f.write("not a folder")
        result = self.phonesim("install\nquit\n")
        self.assertEqual(result.status, 1)
        self.assertIn("%s (the folder of drive 4) is not a folder" % self.host(4), result.stderr)

    def test_a_message_to_nobody_is_placed_as_the_scripts_other_messages(self):
        result = self.phonesim("trace off\nipc Nobody 3\nquit\n")
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.stderr, "phonesim: line 2: ipc Nobody 3: no running process is "
                                        "named \"Nobody\" (sent all the same)\n")

    def test_a_new_time_shows_on_the_screen_at_once(self):
        # On the real clock: the idle screen's own redraw comes only once a second.
        result = self.phonesim("screen\ntime 2030-01-01 10:00\nscreen\ntime 2031-02-03 04:05\n"
                               "screen\nquit\n", clock="real")
        self.assertEqual(result.status, 0, result.stderr)
        clocks = [line for line in result.stdout.splitlines() if line.startswith("clock ")]
        self.assertEqual(clocks[1:], ["clock 10:00 01.01.2030", "clock 04:05 03.02.2031"])


if __name__ == "__main__":
    unittest.main()
