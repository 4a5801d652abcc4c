"""phonesim at a terminal: the `phone> ` prompt runs commands one by one while the phone keeps
running between them."""

import os
import subprocess
import time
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


class PipedScript(PhoneCase):
    """Standard input that is not a terminal is a script, and the phone runs while its writer
    has not written the next line yet."""

    @staticmethod
    def stop(phone):
        if phone.poll() is None:
            phone.kill()
            phone.wait()
        for stream in (phone.stdin, phone.stderr):
            if not stream.closed:
                stream.close()

    def test_the_phone_runs_while_a_piped_script_waits_for_its_next_line(self):
        www = self.root + "-www"
        os.makedirs(www)
        self.addCleanup(lambda: __import__("shutil").rmtree(www, True))
        with open(os.path.join(www, "a.bin"), "wb") as f:
            f.write(pattern(300000))
        server = Server(www)
        self.addCleanup(server.stop)
        phone = subprocess.Popen([PHONESIM, "--root", self.root, "--headless", "--script", "-"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.stop, phone)
        phone.stdin.write("install\nrun 4:\\ZBin\\Pelkan.elf\n"
                          "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Close GUI after add\" 0\n"
                          "ipc PelkanD 0 %s\nwait-until \"URL:\" 10\nkey lsoft\n"
                          % server.url("/a.bin"))
        phone.stdin.flush()
        # No line comes now, yet the download goes on to its end.
        arrived = self.host(4, "ZBin", "Pelkan", "Downloads", "a.bin")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.exists(arrived) and os.path.getsize(arrived) == 300000:
                break
            time.sleep(0.1)
        self.assertTrue(os.path.exists(arrived) and os.path.getsize(arrived) == 300000,
                        "the download stood still while the script had no line")
        phone.stdin.write("wait-until Completed 1\nquit\n")
        phone.stdin.close()
        self.assertEqual(phone.wait(timeout=60), 0, phone.stderr.read())
        self.assertEqual(self.read(4, "ZBin", "Pelkan", "Downloads", "a.bin"), pattern(300000))

    def test_commands_piped_in_without_the_script_option_are_a_script(self):
        cases = [
            # (standard input, exit status, what standard output or error must hold)
            ("screen\nquit\n", 0, None),
            ("screen\n", 0, None),  # the end of the input stops the phone as quit does
            ("screen\nfrobnicate\nscreen\n", 1, "line 2: frobnicate: unknown command"),
        ]
        for given, status, said in cases:
            with self.subTest(given=given):
                done = subprocess.run([PHONESIM, "--root", self.root, "--headless"], input=given,
                                      capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertNotIn("not a terminal", done.stderr)
                self.assertNotIn("phone>", done.stdout)
                self.assertRegex(done.stdout, r"\S", "the screen was printed")
                if said:
                    self.assertIn(said, done.stderr)


if __name__ == "__main__":
    unittest.main()
