"""scripts/install-dependencies as a newcomer sees it: one line per stage, the package manager's
output in a log whose path is given when a stage fails. The package manager is a stand-in that
talks as much as apt does."""

import os
import re
import subprocess
import tempfile
import textwrap
import unittest

SOURCE_DIR = os.environ.get("SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "install-dependencies")

FAKES = {
    # Nothing is installed, or everything, as the test says.
    "dpkg-query": """
        [ -n "${ALL_INSTALLED:-}" ] || exit 1
        echo "all ii"
    """,
    "dpkg": """
        case "$1" in
          --print-architecture) echo amd64 ;;
          --print-foreign-architectures) ;;
          --add-architecture) echo "dpkg: adding $2" ;;
        esac
    """,
    "apt-get": """
        for i in $(seq 900); do echo "apt-get $1: line $i"; done
        echo "apt-get $1: to stderr" >&2
        [ "$1" = "${FAIL:-}" ] && exit 100
        exit 0
    """,
    "sudo": 'exec "$@"',
}


class InstallDependencies(unittest.TestCase):
    def run_script(self, **environment):
        with tempfile.TemporaryDirectory(prefix="install-deps-") as folder:
            bin_folder = os.path.join(folder, "bin")
            os.mkdir(bin_folder)
            for name, body in FAKES.items():
                path = os.path.join(bin_folder, name)
                with open(path, "w") as f:
                    f.write("#!/bin/sh\n" + textwrap.dedent(body))
                os.chmod(path, 0o755)
            env = dict(os.environ, PATH=bin_folder + ":" + os.environ["PATH"], TMPDIR=folder,
                       **environment)
            completed = subprocess.run(["bash", SCRIPT], env=env, capture_output=True, text=True,
                                       timeout=60)
            logs = [name for name in os.listdir(folder) if name.endswith(".log")]
            kept = {}
            for name in logs:
                with open(os.path.join(folder, name)) as f:
                    kept[os.path.join(folder, name)] = f.read()
            return completed, kept

    def test_a_successful_install_prints_one_line_per_stage(self):
        completed, logs = self.run_script()
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stderr, "")
        lines = completed.stdout.splitlines()
        self.assertEqual([re.sub(r"\d+ packages:.*", "N packages", line) for line in lines],
                         ["install-dependencies: adding the i386 architecture",
                          "install-dependencies: updating the package lists",
                          "install-dependencies: installing N packages"])
        self.assertIn("libsdl2-dev:i386", lines[-1])
        self.assertEqual(logs, {}, "the log of a run that worked is removed")

    def test_a_failed_stage_names_the_log_that_holds_the_output(self):
        for stage, lines_before in (("update", 2), ("install", 3)):
            with self.subTest(stage=stage):
                completed, logs = self.run_script(FAIL=stage)
                self.assertNotEqual(completed.returncode, 0)
                self.assertEqual(len(completed.stdout.splitlines()), lines_before)
                self.assertEqual(len(logs), 1)
                (path, text), = logs.items()
                self.assertIn("failed", completed.stderr)
                self.assertIn(path, completed.stderr)
                # All of the package manager's output is in the log, its errors too; the
                # terminal shows a few last lines.
                self.assertIn("apt-get %s: line 900" % stage, text)
                self.assertIn("apt-get %s: to stderr" % stage, text)
                self.assertLess(len(completed.stderr.splitlines()), 10)

    def test_nothing_to_install_says_so_in_one_line(self):
        completed, logs = self.run_script(ALL_INSTALLED="1")
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stdout, "install-dependencies: every package is installed\n")
        self.assertEqual(logs, {})


if __name__ == "__main__":
    unittest.main()
