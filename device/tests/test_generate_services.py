#!/usr/bin/env python3
"""The service entries written from the platform headers: what the generator reads from a header
and what it refuses, and, for the real headers, one entry for every service the compiler sees.

Usage: test_generate_services.py CLANGXX PLATFORM_DIR
"""

import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import generate_services  # noqa: E402

CLANGXX = PLATFORM = None


class ReadingHeaders(unittest.TestCase):
    def test_declarations_take_the_numbers_of_their_contract_line(self):
        cases = [
            ("one service",
             "// 0x14: a block of `size` bytes.\nvoid *fw_malloc(size_t size);\n",
             [("fw_malloc", 0x14)]),
            ("two numbers, two declarations, in order",
             "// 0x146 / 0x147: the scheduler lock.\nvoid fw_lock_scheduler(void);\n"
             "void fw_unlock_scheduler(void);\n",
             [("fw_lock_scheduler", 0x146), ("fw_unlock_scheduler", 0x147)]),
            ("a function-pointer typedef between line and declaration",
             "// 0x171: queues a job.\ntypedef void (*fw_helper_job)(void *first, void *second);\n"
             "void fw_run_in_helper(fw_helper_job job, void *first, void *second);\n",
             [("fw_run_in_helper", 0x171)]),
            ("an address service returning a typedef'd pointer",
             "// 0x8014: the address of the allocation service.\n"
             "typedef void *(*fw_malloc_function)(size_t);\nfw_malloc_function fw_malloc_address(void);\n",
             [("fw_malloc_address", 0x8014)]),
            ("a declaration over two lines with a function-pointer parameter",
             "// 0x4D: starts a timer.\nvoid fw_start_timer(GBSTMR *timer, int ticks,\n"
             "                    void (*fw_callback)(GBSTMR *));\n",
             [("fw_start_timer", 0x4D)]),
            ("numbers in the rest of the comment name nothing",
             "// 0x148: shows a box.\n// Returns its id. (0x4E, fw_show_message(), shows one too.)\n"
             "int fw_message_box(int flags, const char *text);\n"
             "// Open flags (0xA): the access in the low bits.\n#define FILE_APPEND 0x8\n",
             [("fw_message_box", 0x148)]),
            ("other declarations and trailing comments",
             "struct RECT { int16_t x; };\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
             "// 0x1C5: the height of a line of the font.\nint fw_font_height(int font); // pixels\n",
             [("fw_font_height", 0x1C5)]),
        ]
        for name, text, services in cases:
            with self.subTest(name):
                self.assertEqual(generate_services.services_of("h.h", text), services)

    def test_a_service_without_its_number_or_a_number_without_its_service_is_refused(self):
        cases = [
            ("a declaration without a number", "void fw_extra(void);\n",
             "h.h:1: fw_extra is declared without a service number"),
            ("one number, two declarations",
             "// 0x10: makes a folder.\nint fw_mkdir(const char *path);\nint fw_rmdir(const char *path);\n",
             "h.h:3: fw_rmdir is declared without a service number"),
            ("a number without a declaration before the next line",
             "// 0x10: makes a folder.\n// 0x11: another.\nint fw_mkdir(const char *path);\n",
             "h.h:1: service 0x10 has no declaration"),
            ("two numbers, one declaration, at the end",
             "// 0x17A / 0x17B: byte order.\nuint16_t fw_htons(uint16_t value);\n",
             "h.h:1: service 0x17B has no declaration"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                with self.assertRaises(generate_services.HeaderError) as raised:
                    generate_services.services_of("h.h", text)
                self.assertTrue(str(raised.exception).startswith(message), str(raised.exception))

    def test_a_number_or_a_name_given_twice_across_headers_is_refused(self):
        cases = [
            ("// 0x10: one.\nint fw_one(void);\n", "// 0x10: two.\nint fw_two(void);\n",
             "service 0x10 is given to fw_one and to fw_two"),
            ("// 0x10: one.\nint fw_one(void);\n", "// 0x11: one again.\nint fw_one(void);\n",
             "fw_one is declared twice"),
        ]
        for first, second, message in cases:
            with self.subTest(message), tempfile.TemporaryDirectory() as folder:
                paths = []
                for name, text in (("a.h", first), ("b.h", second)):
                    paths.append(os.path.join(folder, name))
                    with open(paths[-1], "w") as header:
                        header.write(text)
                with self.assertRaises(generate_services.HeaderError) as raised:
                    generate_services.collect(paths)
                self.assertIn(message, str(raised.exception))

    def test_the_command_fails_on_a_bad_header_and_writes_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            header = os.path.join(folder, "extra.h")
            with open(header, "w") as out:
                out.write("int fw_extra(void);\n")
            output = os.path.join(folder, "services.S")
            result = subprocess.run([sys.executable, generate_services.__file__, "--output", output,
                                     header], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("fw_extra is declared without a service number", result.stderr)
            self.assertFalse(os.path.exists(output))


class TheRealHeaders(unittest.TestCase):
    def test_every_service_the_compiler_sees_has_one_entry_with_its_number(self):
        # The compiler's own list of the functions declared through platform.h.
        dump = subprocess.run(
            [CLANGXX, "-x", "c++", "-std=c++20", "-fsyntax-only", "-Xclang", "-ast-dump",
             "-Xclang", "-ast-dump-filter", "-Xclang", "fw_", "-I", os.path.dirname(PLATFORM),
             os.path.join(PLATFORM, "platform.h")],
            capture_output=True, text=True, check=True).stdout
        declared = set(re.findall(r"^FunctionDecl .* (fw_\w+) '", dump, re.MULTILINE))
        self.assertGreater(len(declared), 100)

        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "services.S")
            headers = glob.glob(os.path.join(PLATFORM, "*.h"))
            subprocess.run([sys.executable, generate_services.__file__, "--output", output, *headers],
                           check=True)
            with open(output) as entries:
                text = entries.read()
        written = re.findall(r"^    service (fw_\w+), (0x[0-9A-F]+)$", text, re.MULTILINE)
        self.assertEqual(sorted(name for name, _ in written), sorted(declared))
        numbers = dict(written)
        # A few of the numbers, as the entries carry them.
        for name, number in (("fw_malloc", "0x14"), ("fw_create_process", "0x107"),
                             ("fw_run_in_helper", "0x171"), ("fw_free_address", "0x8015"),
                             ("fw_htonl", "0x17B"), ("fw_socket_error_address", "0x817C")):
            self.assertEqual(numbers[name], number, name)
        # Each entry is the software interrupt with its number, then the return.
        self.assertIn("    svc \\number\n    bx lr\n", text)


if __name__ == "__main__":
    CLANGXX, PLATFORM = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1])
