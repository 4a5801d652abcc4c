"""Runs phonesim on a fresh phone root with a script, for end-to-end tests."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PHONESIM = os.environ.get("PHONESIM", "")
BUILD_DIR = os.environ.get("BUILD_DIR", "")
SOURCE_DIR = os.environ.get("SOURCE_DIR", "")


def pattern(size):
    """The bytes of the test files the servers serve."""
    return bytes((i * 7 + i // 251) % 256 for i in range(size))


class ServerProcess:
    """One of the project's servers (tests/servers/) on a free loopback port; it ends when its
    input closes."""

    def __init__(self, script, *options):
        self.process = subprocess.Popen(
            [sys.executable, script, *options, "--stop-on-stdin-close"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline().split()[1])

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


class Result:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr

    def trace(self, category):
        prefix = "trace " + category + ": "
        return [line[len(prefix):] for line in self.stdout.splitlines() if line.startswith(prefix)]


class PhoneCase(unittest.TestCase):
    """A test case with a phone root of its own, removed afterwards."""

    def setUp(self):
        if not PHONESIM:
            self.skipTest("PHONESIM is not set")
        self.root = tempfile.mkdtemp(prefix="phone-e2e-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def phonesim(self, script, *options, clock="virtual", timeout=300, preexec_fn=None, env=None):
        """`env`: variables set for this run beyond the test's own environment."""
        completed = subprocess.run(
            [PHONESIM, "--root", self.root, "--headless", "--clock", clock, *options,
             "--script", "-"],
            input=script, text=True, capture_output=True, timeout=timeout, preexec_fn=preexec_fn,
            env=dict(os.environ, **env) if env else None)
        return Result(completed)

    def host(self, drive, *parts):
        return os.path.join(self.root, str(drive), *parts)

    def read(self, drive, *parts):
        with open(self.host(drive, *parts), "rb") as f:
            return f.read()
