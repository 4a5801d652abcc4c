#!/usr/bin/env python3
"""Every C library function that a program may call (the list of scripts/check-imports, which
checks the host images) is defined in the device images' runtime: what links on the host links on
the phone too.

Usage: test_c_functions.py CHECK_IMPORTS NM OBJECT...
"""

import importlib.machinery
import importlib.util
import subprocess
import sys
import unittest

CHECK_IMPORTS = NM = None
OBJECTS = []


class CFunctions(unittest.TestCase):
    def test_the_runtime_defines_every_function_the_firmware_offers(self):
        loader = importlib.machinery.SourceFileLoader("check_imports", CHECK_IMPORTS)
        definition = importlib.util.spec_from_loader("check_imports", loader)
        check_imports = importlib.util.module_from_spec(definition)
        loader.exec_module(check_imports)
        offered = set(check_imports.C_FUNCTIONS)
        self.assertIn("snprintf", offered)

        defined = set()
        for line in subprocess.run([NM, "--defined-only", *OBJECTS], capture_output=True,
                                   text=True, check=True).stdout.splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[1] == "T":
                defined.add(fields[2])
        self.assertEqual(sorted(offered - defined), [])


if __name__ == "__main__":
    CHECK_IMPORTS, NM, *OBJECTS = sys.argv[1:]
    unittest.main(argv=sys.argv[:1])
