"""How both test servers stop: a person's server runs on with its standard input closed or taken
by the terminal, until Ctrl-C or SIGTERM; a test's server stops when the test closes its input."""

import http.client
import os
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERVERS = {
    "http": (os.path.join(HERE, "http_server.py"), "/a.txt", 200),
    "informer": (os.path.join(HERE, "informer_server.py"), "/xml/27612_1.xml", 200),
}


class Stopping(unittest.TestCase):
    def start(self, name, stdin, *options):
        script = SERVERS[name][0]
        arguments = [sys.executable, script, *options]
        if name == "http":
            arguments += ["--root", self.www]
        process = subprocess.Popen(arguments, stdin=stdin, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.reap, process)
        line = process.stdout.readline()
        self.assertRegex(line, r"^port \d+$", process.stderr.read() if not line else line)
        return process, int(line.split()[1])

    def reap(self, process):
        if process.poll() is None:
            process.kill()
        process.wait()
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream:
                stream.close()

    def answer(self, name, port):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        try:
            connection.request("GET", SERVERS[name][1])
            return connection.getresponse().status
        finally:
            connection.close()

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="server-stop-")
        self.addCleanup(folder.cleanup)
        self.www = folder.name
        with open(os.path.join(self.www, "a.txt"), "w") as f:
            f.write("hello\n")

    def test_without_the_option_input_at_its_end_does_not_stop_it(self):
        for name in SERVERS:
            for stop in (signal.SIGINT, signal.SIGTERM):
                with self.subTest(server=name, stop=stop.name):
                    # As under "</dev/null", or after the terminal's input ended.
                    process, port = self.start(name, subprocess.DEVNULL)
                    self.assertEqual(self.answer(name, port), SERVERS[name][2])
                    self.assertIsNone(process.poll())
                    process.send_signal(stop)
                    self.assertEqual(process.wait(timeout=30), 0)
                    # It says how to stop it, and says nothing else: no traceback.
                    said = process.stderr.read()
                    self.assertIn("until Ctrl-C", said)
                    self.assertNotIn("Traceback", said)

    def test_with_the_option_closing_its_input_stops_it(self):
        for name in SERVERS:
            with self.subTest(server=name):
                process, port = self.start(name, subprocess.PIPE, "--stop-on-stdin-close")
                self.assertEqual(self.answer(name, port), SERVERS[name][2])
                self.assertIsNone(process.poll())
                process.stdin.close()
                self.assertEqual(process.wait(timeout=30), 0)
                self.assertEqual(process.stderr.read(), "")


if __name__ == "__main__":
    unittest.main()
