"""The test HTTP server itself: the rules it serves follow the rules file."""

import http.client
import json
import os
import subprocess
import sys
import tempfile
import unittest

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "http_server.py")


class RulesFile(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="http-server-")
        self.addCleanup(self.folder.cleanup)
        self.www = os.path.join(self.folder.name, "www")
        os.mkdir(self.www)
        self.rules = os.path.join(self.folder.name, "rules.json")
        self.server = subprocess.Popen(
            [sys.executable, SERVER, "--root", self.www, "--rules", self.rules,
             "--stop-on-stdin-close"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop)
        self.port = int(self.server.stdout.readline().split()[1])

    def stop(self):
        self.server.stdin.close()
        self.server.wait(timeout=30)
        self.server.stdout.close()

    def status(self, path):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request("GET", path)
            return connection.getresponse().status
        finally:
            connection.close()

    def replace_rules(self, rules, mtime_ns=None):
        """Writes the rules as the C++ tests do, beside the file and renamed over it."""
        temporary = self.rules + ".new"
        with open(temporary, "w") as f:
            json.dump(rules, f)
        if mtime_ns is not None:
            os.utime(temporary, ns=(mtime_ns, mtime_ns))
        os.rename(temporary, self.rules)

    def test_a_change_within_one_timestamp_tick_is_served(self):
        # Same size, same modification time: only the inode tells the two files apart.
        self.replace_rules({"/a": {"status": 500}})
        tick = os.stat(self.rules).st_mtime_ns
        self.assertEqual(self.status("/a"), 500)
        self.replace_rules({"/a": {"status": 503}}, mtime_ns=tick)
        self.assertEqual(os.stat(self.rules).st_mtime_ns, tick)
        self.assertEqual(self.status("/a"), 503)
        # And back again, still within the same tick.
        self.replace_rules({"/a": {"status": 500}}, mtime_ns=tick)
        self.assertEqual(self.status("/a"), 500)

    def test_a_file_rewritten_in_place_is_read_again(self):
        with open(self.rules, "w") as f:
            json.dump({"/a": {"status": 500}}, f)
        self.assertEqual(self.status("/a"), 500)
        with open(self.rules, "w") as f:
            json.dump({"/a": {"status": 503, "body": "longer"}}, f)
        self.assertEqual(self.status("/a"), 503)


if __name__ == "__main__":
    unittest.main()
