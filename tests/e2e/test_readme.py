"""The README's examples, run as written, so that an example that stops working fails here.

The README marks what is run by the info string of its fenced blocks:
  ```phonesim          a script: run by `phonesim --script FILE` on a new phone
  ```phonesim-prompt   a session at the prompt: its "phone> " lines are run as such a script
  ```phonesim-help     the text of `phonesim --help`, which must be equal to it
Other blocks (```sh, indented ones) are not run, except the commands the README gives for the
servers and for engine_bench, found by their first words. Each script runs against servers this
test starts on free loopback ports: the README's file server at 127.0.0.1:8080 and its informer
at 127.0.0.1:8081 are those servers, their ports put in place of 8080 and 8081 in the block's
text, so that tests running at the same time never compete for a port.

`test_readme.py --write-help` copies the output of `phonesim --help` into the README's block.
"""

import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

from phonesim import BUILD_DIR, PHONESIM, SOURCE_DIR, ServerProcess, pattern

# Run by hand (--write-help), the tree is the one this file is in.
SOURCE_DIR = SOURCE_DIR or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
README = os.path.join(SOURCE_DIR, "README.md")
SERVERS = os.path.join(SOURCE_DIR, "tests", "servers")
FILE_SERVER_PORT = 8080
INFORMER_PORT = 8081
RUN_KINDS = ("phonesim", "phonesim-prompt")
# The first words of a phonesim command line that no unmarked block may hold.
SCRIPT_LINE = re.compile(r"^\s*(phone> )?(install|run \d:\\|ipc \S+ \d|wait-until |key \w+)")


def blocks(text):
    """(info string, first line number of the body, body) of every fenced block."""
    found = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        match = re.fullmatch(r"```(\S*)\s*", lines[i])
        if match:
            start = i + 1
            end = start
            while end < len(lines) and lines[end].rstrip() != "```":
                end += 1
            found.append((match.group(1), start + 1, "\n".join(lines[start:end]) + "\n"))
            i = end + 1
        else:
            i += 1
    return found


def help_text():
    return subprocess.run([PHONESIM, "--help"], capture_output=True, text=True, check=True,
                          timeout=60).stdout


class Readme(unittest.TestCase):
    def setUp(self):
        if not PHONESIM:
            self.skipTest("PHONESIM is not set")
        with open(README, encoding="utf-8") as f:
            self.text = f.read()
        self.blocks = blocks(self.text)
        self.folder = tempfile.mkdtemp(prefix="readme-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.www = os.path.join(self.folder, "www")
        os.mkdir(self.www)

    def serve(self, names):
        for name in names:
            with open(os.path.join(self.www, name), "wb") as f:
                f.write(pattern(300000))
        files = ServerProcess(os.path.join(SERVERS, "http_server.py"), "--root", self.www)
        self.addCleanup(files.stop)
        informer = ServerProcess(os.path.join(SERVERS, "informer_server.py"))
        self.addCleanup(informer.stop)
        return files, informer

    def script_of(self, kind, body):
        if kind == "phonesim":
            return body
        # A session at the prompt: the command that starts phonesim, then what is typed.
        return "".join(line[len("phone> "):] + "\n" for line in body.splitlines()
                       if line.startswith("phone> "))

    def test_every_script_block_runs_on_a_new_phone_as_written(self):
        runs = [(kind, line, body) for kind, line, body in self.blocks if kind in RUN_KINDS]
        self.assertTrue(runs, "the README marks no block as a phonesim script")
        for kind, line, body in runs:
            with self.subTest(block="README.md line %d (%s)" % (line, kind)):
                names = sorted(set(re.findall(r"127\.0\.0\.1:%d/([\w.-]+)" % FILE_SERVER_PORT,
                                              body)))
                files, informer = self.serve(names)
                script = self.script_of(kind, body)
                script = script.replace("127.0.0.1:%d" % FILE_SERVER_PORT,
                                        "127.0.0.1:%d" % files.port)
                script = script.replace("127.0.0.1:%d" % INFORMER_PORT,
                                        "127.0.0.1:%d" % informer.port)
                root = os.path.join(self.folder, "phone-%d" % line)
                path = os.path.join(self.folder, "block-%d.phs" % line)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(script)
                # As a person runs it: the real clock, the local network.
                completed = subprocess.run([PHONESIM, "--root", root, "--headless", "--script",
                                            path], capture_output=True, text=True, timeout=300)
                self.assertEqual(completed.returncode, 0,
                                 completed.stderr + completed.stdout[-3000:])
                # Not a word of warning either: an example that needs one is not right.
                self.assertEqual(completed.stderr, "")
                for name in names:
                    got = os.path.join(root, "4", "ZBin", "Pelkan", "Downloads", name)
                    if os.path.exists(got):
                        with open(got, "rb") as f:
                            self.assertEqual(f.read(), pattern(300000), name)

    def test_no_unmarked_block_holds_a_script(self):
        # A script written in a block of another kind, or indented, would escape the test above.
        fenced = {}
        for kind, line, body in self.blocks:
            for offset in range(-1, body.count("\n") + 1):
                fenced[line + offset] = kind
        for number, text in enumerate(self.text.split("\n"), 1):
            kind = fenced.get(number)
            code = (kind is not None and kind not in RUN_KINDS + ("phonesim-help",)) or \
                (kind is None and text.startswith("    "))
            if code and SCRIPT_LINE.match(text):
                self.fail("README.md line %d is a phonesim command in a block not marked as a "
                          "phonesim script: %s" % (number, text))

    def test_the_help_block_is_what_phonesim_help_prints(self):
        helps = [body for kind, _, body in self.blocks if kind == "phonesim-help"]
        self.assertEqual(len(helps), 1, "the README holds one ```phonesim-help block")
        self.assertEqual(helps[0], help_text(),
                         "the README's help differs from phonesim --help: run "
                         "python3 tests/e2e/test_readme.py --write-help")

    def test_the_server_commands_serve_until_stopped(self):
        commands = re.findall(r"^python3 (tests/servers/\S+\.py)(.*)$", self.text, re.M)
        self.assertEqual(sorted({script for script, _ in commands}),
                         ["tests/servers/http_server.py", "tests/servers/informer_server.py"])
        for script, arguments in commands:
            with self.subTest(command=script + arguments):
                words = shlex.split(arguments)
                # A free port for the README's, and the test's own folder to serve.
                words = ["0" if (i > 0 and words[i - 1] == "--port") else word
                         for i, word in enumerate(words)]
                words = [self.www if (i > 0 and words[i - 1] == "--root") else word
                         for i, word in enumerate(words)]
                with open(os.path.join(self.www, "file.bin"), "wb") as f:
                    f.write(b"x" * 1000)
                process = subprocess.Popen(
                    [sys.executable, os.path.join(SOURCE_DIR, script), *words],
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    text=True)
                try:
                    port = int(process.stdout.readline().split()[1])
                    path = "/file.bin" if "http_server" in script else "/xml/27612_1.xml"
                    with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path),
                                                timeout=30) as answer:
                        self.assertEqual(answer.status, 200)
                    self.assertIsNone(process.poll(), "it stopped on its own")
                    process.send_signal(signal.SIGINT)
                    self.assertEqual(process.wait(timeout=30), 0)
                finally:
                    if process.poll() is None:
                        process.kill()
                    process.wait()
                    process.stdout.close()
                    process.stderr.close()

    def test_the_engine_bench_commands_run_as_written(self):
        commands = re.findall(r"^build/bin/engine_bench (.*)$", self.text, re.M)
        self.assertEqual(sorted(line.split()[0] for line in commands), ["download", "queue"])
        files, _ = self.serve(["file.bin"])
        for number, line in enumerate(commands):
            with self.subTest(command=line):
                root = os.path.join(self.folder, "bench-%d" % number)
                values = {"ROOT": root, "URL": "http://127.0.0.1:%d/file.bin" % files.port,
                          "COUNT": "100"}
                words = [values.get(word, word) for word in line.split()]
                completed = subprocess.run([os.path.join(BUILD_DIR, "bin", "engine_bench"),
                                            *words], capture_output=True, text=True, timeout=300)
                self.assertEqual(completed.returncode, 0, completed.stderr)
                self.assertRegex(completed.stdout, r"download .*: completed, 300000 bytes|"
                                                   r"queue of 100: .*\(100 loaded\)")


def write_help():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    start = text.index("```phonesim-help\n") + len("```phonesim-help\n")
    end = text.index("```\n", start)
    with open(README, "w", encoding="utf-8") as f:
        f.write(text[:start] + help_text() + text[end:])


if __name__ == "__main__":
    if sys.argv[1:] == ["--write-help"]:
        if not PHONESIM:
            PHONESIM = os.path.join(SOURCE_DIR, "build", "bin", "phonesim")
        write_help()
    else:
        unittest.main()
