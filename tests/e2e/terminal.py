"""phonesim at a terminal: a pseudo-terminal as its standard input and output, read as a person
reads the screen of a terminal."""

import os
import pty
import re
import select
import subprocess
import time


class Terminal:
    def __init__(self, command, env=None):
        self.master, slave = pty.openpty()
        self.process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave,
                                        env=env, start_new_session=True)
        os.close(slave)
        self.output = ""
        self.read_to = 0  # what `expect` has already matched

    def _read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:  # the other side has gone
            return False
        if not data:
            return False
        self.output += data.decode("utf-8", "replace").replace("\r\n", "\n")
        return True

    def expect(self, pattern, timeout=20):
        """Waits until the output after the last match matches; returns the text up to its end."""
        deadline = time.monotonic() + timeout
        while True:
            found = re.compile(pattern).search(self.output, self.read_to)
            if found:
                text = self.output[self.read_to:found.end()]
                self.read_to = found.end()
                return text
            left = deadline - time.monotonic()
            if left <= 0 or (not self._read(left) and self.process.poll() is not None):
                raise AssertionError("no /%s/ within %ss; the terminal shows:\n%s"
                                     % (pattern, timeout, self.output[-3000:]))

    def type(self, text):
        os.write(self.master, text.encode())

    def command(self, line, timeout=20):
        """Types a command and returns what it printed until the next prompt."""
        self.type(line + "\n")
        return self.expect(r"phone> ", timeout)

    def wait(self, timeout=20):
        deadline = time.monotonic() + timeout
        while self.process.poll() is None and time.monotonic() < deadline:
            self._read(0.1)
        status = self.process.wait(timeout=max(0.1, deadline - time.monotonic()))
        while self._read(0.05):
            pass
        return status

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
