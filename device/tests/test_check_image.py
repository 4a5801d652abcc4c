#!/usr/bin/env python3
"""The image check against images that break its rules: planted ones built by the toolchain
(device/tests/planted.cpp) and copies of a good image with one field changed.

Usage: test_check_image.py CHECK PLANTED_DIR IMAGE...   (IMAGE: the real images, which must pass)
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

CHECK = BIN = None
IMAGES = []


def run_check(*paths):
    result = subprocess.run([sys.executable, CHECK, *paths], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class CheckImage(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.scratch.cleanup()

    def patched(self, name, change):
        """A copy of the good planted image with `change(bytearray)` applied."""
        with open(os.path.join(BIN, "planted_good.elf"), "rb") as image:
            data = bytearray(image.read())
        change(data)
        path = os.path.join(self.scratch.name, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def assertFails(self, path, reason):
        status, output = run_check(path)
        self.assertEqual(status, 1, output)
        self.assertIn(reason, output)
        self.assertIn("FAILED", output)

    def test_the_real_images_and_the_good_planted_one_pass_with_their_sizes(self):
        for path in IMAGES + [os.path.join(BIN, "planted_good.elf")]:
            status, output = run_check(path)
            self.assertEqual(status, 0, output)
            self.assertRegex(output, r"ELF32 ARM shared object, entry main at 0x[0-9a-f]+, "
                                     r"imports nothing; relocations: .*; "
                                     r"text [1-9]\d*, data \d+, bss \d+ bytes")

    def test_planted_images_fail_for_what_was_planted(self):
        cases = [
            ("planted_needed.elf", "needs a library: "),
            ("planted_undefined.elf", "undefined symbols: planted_missing"),
            ("planted_constructor.elf", "1 initialisers (static constructors or destructors)"),
            ("planted_entry.elf", "is not main"),
            ("planted_tls.elf", "of type R_ARM_TLS_TPOFF32, which the loader does not apply"),
        ]
        for name, reason in cases:
            with self.subTest(name):
                self.assertFails(os.path.join(BIN, name), reason)

    def test_images_of_another_kind_fail(self):
        def relocation_type(data, kind):
            # The good image's first dynamic relocation (R_ARM_RELATIVE) made another type.
            shoff, = struct.unpack_from("<I", data, 32)
            shnum, = struct.unpack_from("<H", data, 48)
            for i in range(shnum):
                _, sh_type, _, _, offset, size, *_ = struct.unpack_from("<IIIIIIIIII", data, shoff + 40 * i)
                if sh_type == 9 and size:  # SHT_REL
                    info, = struct.unpack_from("<I", data, offset + 4)
                    struct.pack_into("<I", data, offset + 4, (info & ~0xFF) | kind)
                    return
            raise AssertionError("the good image has no relocation to change")

        def entry(data):
            value, = struct.unpack_from("<I", data, 24)
            struct.pack_into("<I", data, 24, value + 4)

        cases = [
            ("not-elf", lambda data: data.__setitem__(slice(0, 4), b"MZ\0\0"), "not an ELF file"),
            ("class64", lambda data: data.__setitem__(4, 2), "not an ARM image: a 64-bit ELF"),
            ("class3", lambda data: data.__setitem__(4, 3), "not a 32-bit ELF file (class 3)"),
            ("big-endian", lambda data: data.__setitem__(5, 2), "not a little-endian ELF file"),
            ("x86", lambda data: struct.pack_into("<H", data, 18, 3), "not an ARM image (i386)"),
            ("other", lambda data: struct.pack_into("<H", data, 18, 8), "not an ARM image (machine 8)"),
            ("relocatable", lambda data: struct.pack_into("<H", data, 16, 1),
             "neither an executable nor a shared object"),
            ("entry", entry, "is not main"),
            ("copy", lambda data: relocation_type(data, 20), "of type R_ARM_COPY"),
            ("truncated", lambda data: data.__delitem__(slice(200, None)), "truncated"),
        ]
        for name, change, reason in cases:
            with self.subTest(name):
                self.assertFails(self.patched(name, change), reason)

    def test_a_host_image_is_said_not_to_be_an_arm_image(self):
        # The host build's images have the phone's names; this interpreter is such a host ELF.
        with open(os.path.realpath(sys.executable), "rb") as f:
            host = f.read(4096)
        if host[:4] != b"\x7fELF" or host[4] != 2:
            self.skipTest("the interpreter is not a 64-bit ELF file")
        path = os.path.join(self.scratch.name, "Pelkan.elf")
        with open(path, "wb") as out:
            out.write(host)
        self.assertFails(path, "not an ARM image: a 64-bit ELF file (")

    def test_every_image_is_reported_and_one_failure_fails_the_run(self):
        good = os.path.join(BIN, "planted_good.elf")
        status, output = run_check(good, os.path.join(BIN, "planted_needed.elf"),
                                   os.path.join(self.scratch.name, "missing.elf"))
        self.assertEqual(status, 1)
        self.assertIn(good + ": ELF32 ARM", output)
        self.assertIn("planted_needed.elf: FAILED", output)
        self.assertIn("missing.elf: FAILED: cannot be read", output)


if __name__ == "__main__":
    CHECK, BIN, *IMAGES = sys.argv[1:]
    unittest.main(argv=sys.argv[:1])
