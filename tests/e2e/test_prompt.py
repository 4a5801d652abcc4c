"""phonesim at a terminal: the `phone> ` prompt runs commands one by one while the phone keeps
running between them."""

import os
import unittest

from phonesim import PHONESIM, PhoneCase
from terminal import Terminal
from test_downloads import Server, pattern


class Prompt(PhoneCase):
    def start(self, *options):
        terminal = Terminal([PHONESIM, "--root", self.root, "--headless", *options])
        self.addCleanup(terminal.close)
        return terminal

    def test_commands_run_one_by_one_and_the_phone_runs_on_between_them(self):
        www = self.root + "-www"
        os.makedirs(www)
        self.addCleanup(lambda: __import__("shutil").rmtree(www, True))
        with open(os.path.join(www, "a.bin"), "wb") as f:
            f.write(pattern(300000))
        # The server goes quiet after the first bytes: only the phone's own timer ends it.
        server = Server(www, {"/a.bin": {"stall_after": 1000}})
        self.addCleanup(server.stop)

        terminal = self.start()
        terminal.expect(r"phone> ")
        listed = terminal.command("help")
        for command in ("wait-until REGEX", "key NAME", "ipc NAME", "help", "quit"):
            self.assertIn(command, listed)
        for line in ("trace on", "install", "run 4:\\ZBin\\Pelkan.elf", "net-timeout idle 0.5",
                     "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Close GUI after add\" 0",
                     "ipc PelkanD 0 " + server.url("/a.bin"), "wait-until \"URL:\" 10",
                     "key lsoft"):
            terminal.command(line)
        # No command runs now, yet the phone notices the silence half a second later.
        terminal.expect(r"trace net: socket \d+: dropped: nothing moved", timeout=20)
        terminal.command("wait-until Error 10")
        self.assertRegex(terminal.command("screen"), r"a\.bin \| .*Error")
        # A command that fails says why, and the prompt comes back for the next one.
        failed = terminal.command("wait-until \"Nothing like this\" 0.1")
        self.assertIn("did not show /Nothing like this/", failed)
        self.assertIn("unknown command \"frobnicate\"", terminal.command("frobnicate"))
        terminal.type("quit\n")
        self.assertEqual(terminal.wait(), 1, "failed commands make the exit status 1")

    def test_the_end_of_the_input_switches_the_phone_off_as_quit_does(self):
        terminal = self.start()
        terminal.expect(r"phone> ")
        terminal.command("trace on")
        terminal.command("install")
        terminal.command("run 4:\\ZBin\\Pelkan.elf")
        terminal.type("\x04")  # Ctrl-D on an empty line
        self.assertEqual(terminal.wait(), 0, terminal.output)
        self.assertIn("trace loader: unload 4:\\ZBin\\Pelkan.elf", terminal.output)
        self.assertTrue(os.path.exists(self.host(4, "ZBin", "etc", "Pelkan.bcfg")))

    def test_a_script_from_standard_input_gets_no_prompt(self):
        terminal = self.start("--script", "-")
        terminal.type("screen\nquit\n")
        self.assertEqual(terminal.wait(), 0, terminal.output)
        self.assertNotIn("phone>", terminal.output)


if __name__ == "__main__":
    unittest.main()
