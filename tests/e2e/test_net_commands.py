"""The network's script commands and the --net option, as a user types them."""

import subprocess
import unittest

from phonesim import PHONESIM, PhoneCase


class NetCommands(PhoneCase):
    def test_settings_take_effect_and_are_traced(self):
        script = "\n".join([
            "trace on",
            "host Example.COM 127.0.0.2",
            "route 192.0.2.7:80 127.0.0.1:8080",
            "gprs off",
            "gprs on",
            "net-timeout connect 5",
            "net-timeout idle 0.5",
            "quit",
        ]) + "\n"
        result = self.phonesim(script, "--net", "local")
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.trace("net"), [
            "host example.com 127.0.0.2",
            "route 192.0.2.7:80 127.0.0.1:8080",
            "packet data off",
            "packet data on",
        ])

    def test_bad_arguments_say_how_to_use_the_command(self):
        cases = {
            "host without address": ("host example.com", "usage: host NAME ADDR"),
            "host with a short address": ("host example.com 1.2.3", "usage: host NAME ADDR"),
            "host with a big part": ("host example.com 1.2.3.256", "usage: host NAME ADDR"),
            "route without port": ("route 192.0.2.7:80 127.0.0.1", "usage: route A:P B:Q"),
            "route to port 0": ("route 192.0.2.7:80 127.0.0.1:0", "usage: route A:P B:Q"),
            "route past the last port": ("route 192.0.2.7:65536 127.0.0.1:80",
                                         "usage: route A:P B:Q"),
            "route with a name": ("route example.com:80 127.0.0.1:80", "usage: route A:P B:Q"),
            "gprs maybe": ("gprs maybe", "usage: gprs on|off"),
            "timeout of nothing": ("net-timeout connect 0", "usage: net-timeout"),
            "timeout of what": ("net-timeout read 5", "usage: net-timeout"),
        }
        for name, (line, reason) in cases.items():
            with self.subTest(name):
                result = self.phonesim(line + "\nquit\n")
                self.assertEqual(result.status, 1)
                self.assertIn(reason, result.stderr)
                self.assertIn("line 1", result.stderr)

    def test_the_network_kind_is_local_or_real(self):
        if not PHONESIM:
            self.skipTest("PHONESIM is not set")
        bad = subprocess.run([PHONESIM, "--root", self.root, "--net", "internet"],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(bad.returncode, 1)
        self.assertIn("--net takes local or real", bad.stderr)
        usage = subprocess.run([PHONESIM, "--help"], capture_output=True, text=True, timeout=60)
        self.assertEqual(usage.returncode, 0)
        for text in ("--net KIND", "local (default)", "host NAME ADDR", "route A:P B:Q",
                     "gprs on|off", "net-timeout connect|idle SECONDS"):
            self.assertIn(text, usage.stdout)


if __name__ == "__main__":
    unittest.main()
