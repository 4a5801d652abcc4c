"""The phone in a window, on a virtual X server (Xvfb): keys pressed and keys clicked through the X
server reach the phone, the window shows the phone's screen pixel for pixel, and closing the window
switches the phone off as `quit` does."""

import os
import shutil
import subprocess
import time
import unittest

import pictures
from phonesim import PHONESIM, PhoneCase
from terminal import Terminal
from test_downloads import Server, pattern

CLOSE_WINDOW = os.environ.get("CLOSE_WINDOW", "")
SCALE = 2
GREEN_KEY = (40, 150, 72)  # the face of the drawn green key


class XServer:
    """Xvfb on a display number of its own choosing."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number, SDL_AUDIODRIVER="dummy")

    def run(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Window(PhoneCase):
    def setUp(self):
        super().setUp()
        missing = [tool for tool in ("Xvfb", "xdotool", "xwd") if shutil.which(tool) is None]
        if not CLOSE_WINDOW:
            missing.append("CLOSE_WINDOW (the test's helper)")
        if missing:
            self.fail("missing %s: run scripts/install-dependencies" % ", ".join(missing))
        self.x = XServer()
        self.addCleanup(self.x.stop)

    def start(self, *arguments):
        terminal = Terminal([PHONESIM, "--root", self.root, "--scale", str(SCALE), *arguments],
                            env=self.x.env)
        self.addCleanup(terminal.close)
        return terminal

    def window(self):
        found = self.x.run("xdotool", "search", "--sync", "--name", "^phonesim$")
        self.assertEqual(found.returncode, 0, found.stderr)
        return found.stdout.split()[0]

    def xdotool(self, *arguments):
        done = self.x.run("xdotool", *arguments)
        self.assertEqual(done.returncode, 0, done.stderr)

    def window_picture(self, window):
        dump = subprocess.run(["xwd", "-silent", "-id", window], env=self.x.env,
                              capture_output=True, timeout=30)
        self.assertEqual(dump.returncode, 0, dump.stderr)
        return pictures.read_xwd(dump.stdout)

    def assert_window_shows_the_screen(self, terminal, window, name):
        """The phone's own screenshot, scaled, against the window's screen area."""
        shot = os.path.join(self.root, name + ".png")
        terminal.command("shot " + shot)
        expected = pictures.read_png(shot).scaled(SCALE)
        # The window repaints as soon as it hears of the change; give it the moment that takes.
        deadline = time.monotonic() + 10
        while True:
            picture = self.window_picture(window)
            differences = picture.crop(0, 0, expected.width, expected.height).differences(expected)
            if not differences or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        if differences:
            pictures.write_png(picture, os.path.join(self.root, name + "-window.png"))
        self.assertEqual(len(differences), 0, "%s: %d pixels differ, first %s"
                         % (name, len(differences), differences[:5]))
        return picture

    def test_sdl2_and_what_it_brings_are_loaded_only_for_a_window(self):
        def mapped(terminal):
            with open("/proc/%d/maps" % terminal.process.pid) as f:
                return {os.path.basename(line.split()[-1]) for line in f if "/" in line}
        for arguments, windowed in (((), True), (("--headless",), False)):
            terminal = self.start(*arguments)
            terminal.expect(r"phone> ")
            libraries = mapped(terminal)
            terminal.command("screen")
            for name in ("libSDL2", "libX11"):
                loaded = [library for library in libraries if library.startswith(name)]
                self.assertEqual(bool(loaded), windowed, "%s, %s: %s" % (arguments, name, loaded))
            terminal.type("quit\n")
            self.assertEqual(terminal.wait(timeout=30), 0, terminal.output[-3000:])

    def test_keys_and_clicks_reach_the_phone_and_the_window_shows_its_screen(self):
        terminal = self.start()
        terminal.expect(r"phone> ")
        window = self.window()
        self.xdotool("windowfocus", "--sync", window)
        for line in ("trace on", "install", "run 4:\\ZBin\\Pelkan.elf", "ipc PelkanD 0",
                     "wait-until \"Options\" 10"):
            terminal.command(line)
        self.assert_window_shows_the_screen(terminal, window, "list")

        # The computer's keys: F1 is the left soft key (the options menu), the arrows move.
        self.xdotool("key", "F1")
        terminal.command("wait-until \"^> New download\" 10")
        self.xdotool("key", "Down")
        terminal.command("wait-until \"^> Traffic\" 10")
        self.assert_window_shows_the_screen(terminal, window, "options")
        self.xdotool("key", "F2")
        terminal.command("wait-until \"^\\[Options\\] \\| \\[Close\\]\" 10")

        # A key held for more than a second is a long press as well; a short one is not.
        self.xdotool("key", "5")
        pressed = time.monotonic()
        self.xdotool("keydown", "5")
        # Held until the phone hears of the long press: a second after the window saw the key go
        # down, which on a loaded machine may be a while after xdotool pressed it.
        terminal.expect(r"trace key: 5 long", 20)
        # (the window counts in whole milliseconds)
        self.assertGreaterEqual(time.monotonic() - pressed, 0.99)
        self.xdotool("keyup", "5")
        terminal.command("wait 0.2")
        # A line of the trace may follow a prompt on its line.
        keys = [line.split("trace key: ", 1)[1] for line in terminal.output.splitlines()
                if "trace key: " in line]
        self.assertEqual(keys, ["lsoft", "down", "rsoft", "5", "5", "5 long"])
        # A click on the drawn green key, found as a person finds it, by its colour.
        picture = self.window_picture(window)
        green = [(x, y) for y, row in enumerate(picture.rows) for x, pixel in enumerate(row)
                 if pixel == GREEN_KEY]
        self.assertGreater(len(green), 100)
        x = sum(p[0] for p in green) // len(green)
        y = sum(p[1] for p in green) // len(green)
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")
        terminal.command("wait-until \"URL:\" 10")
        self.assert_window_shows_the_screen(terminal, window, "dialog")
        self.assertIn("trace key: green", terminal.output)
        self.assertNotIn("no sound", terminal.output)
        # Typed on the computer's keyboard: letters and signs as text, digits as the phone's
        # keys, each once.
        self.xdotool("type", "--delay", "20", "ex.org/a1")
        terminal.command("wait-until \"^> http://ex\\.org/a1\\|$\" 10")
        terminal.type("quit\n")
        self.assertEqual(terminal.wait(), 0, terminal.output[-3000:])

    def test_closing_the_window_switches_the_phone_off_and_the_queue_is_saved(self):
        www = self.root + "-www"
        os.makedirs(www)
        self.addCleanup(lambda: shutil.rmtree(www, True))
        with open(os.path.join(www, "a.bin"), "wb") as f:
            f.write(pattern(300000))
        server = Server(www, {"/a.bin": {"stall_after": 100000}})
        self.addCleanup(server.stop)
        script = os.path.join(self.root, "script.phs")
        with open(script, "w") as f:
            f.write("install\nrun 4:\\ZBin\\Pelkan.elf\n"
                    "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Close GUI after add\" 0\n"
                    "ipc PelkanD 0 %s\nwait-until \"URL:\" 10\nkey lsoft\n"
                    "wait-until \"97 Kb\" 30\nscreen\nwait 600\n" % server.url("/a.bin"))
        terminal = self.start("--script", script)
        terminal.expect(r"97 Kb/292 Kb")
        queue = self.host(4, "ZBin", "Pelkan", "List.txt")
        with open(queue, "rb") as f:
            self.assertNotIn(b"Downloaded=100000\r\n", f.read())
        closed = subprocess.run([CLOSE_WINDOW, self.window()], env=self.x.env, timeout=30)
        self.assertEqual(closed.returncode, 0)
        self.assertEqual(terminal.wait(timeout=30), 0, terminal.output[-3000:])
        # Switched off as `quit` does: the programs wrote what they hold.
        with open(queue, "rb") as f:
            saved = f.read()
        self.assertIn(b"Downloaded=100000\r\n", saved)
        self.assertIn(b"State=4\r\n", saved)


class NoSoundDevice(PhoneCase):
    def setUp(self):
        super().setUp()
        if shutil.which("Xvfb") is None:
            self.fail("missing Xvfb: run scripts/install-dependencies")
        self.x = XServer()
        self.addCleanup(self.x.stop)

    def test_without_a_sound_device_the_phone_says_so_once(self):
        # A sound card the machine does not have: the libraries below SDL fail to find it.
        env = dict(self.x.env, SDL_AUDIODRIVER="alsa", AUDIODEV="hw:97")
        done = subprocess.run([PHONESIM, "--root", self.root, "--script", "-"],
                              input="install\nscreen\nquit\n", env=env, capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        said = [line for line in done.stderr.splitlines() if line.strip()]
        self.assertEqual(len(said), 1, done.stderr)
        self.assertTrue(said[0].startswith("phonesim: no sound: "), done.stderr)

class NoDisplay(PhoneCase):
    def test_without_a_display_the_phone_says_it_runs_headless_and_why(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        done = subprocess.run([PHONESIM, "--root", self.root, "--script", "-"],
                              input="install\nscreen\nquit\n", env=env, capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("phonesim: running headless: no display (DISPLAY is not set)", done.stderr)


if __name__ == "__main__":
    unittest.main()
