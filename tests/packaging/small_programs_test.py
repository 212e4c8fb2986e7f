#!/usr/bin/env python3
"""A bundled hello program is small and needs no Qt: under 3 MB, no debug information, no Qt
library among its dependencies; it runs headless and in a terminal without the desktop plugin,
and with the plugin beside it and a display it shows its box on the desktop.

usage: small_programs_test.py --tandrel PATH [--plugin PATH] [--sanitize] [unittest options]
"""
import argparse
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform"))
from desktop_backend_test import VirtualDisplay  # noqa: E402

TANDREL = PLUGIN = None
SANITIZED = False
HELLO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                     "hello.wccj")
# What a bundled program may weigh: the stripped runner and a small script.
SIZE_LIMIT = 3 * 1024 * 1024
TIMEOUT = 20


class SmallProgram(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tandrel-small-")
        shutil.copy(HELLO, self.work)
        self.program = os.path.join(self.work, "hello")
        subprocess.run([TANDREL, "bundle", "hello.wccj", "-o", "hello"], cwd=self.work,
                       env=dict(os.environ, TANDREL_UI="headless"), check=True,
                       capture_output=True)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.work,
                    "TMPDIR": self.work, "TANDREL_UI_LOG": os.path.join(self.work, "ui.log")}

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_small_and_without_qt(self):
        if not SANITIZED:
            self.assertLess(os.path.getsize(self.program), SIZE_LIMIT)
        sections = subprocess.run(["readelf", "-S", "-W", self.program], check=True,
                                  capture_output=True, text=True).stdout
        self.assertNotIn(".debug_info", sections)
        self.assertNotIn(".symtab", sections)
        libraries = subprocess.run(["ldd", self.program], check=True, capture_output=True,
                                   text=True).stdout
        self.assertNotIn("Qt", libraries)

    def test_runs_without_the_plugin_even_with_a_display(self):
        # Headless when asked for; with a display but no plugin and standard input and output
        # redirected, on standard output.
        for extra in [{"TANDREL_UI": "headless"}, {"DISPLAY": ":0"}]:
            with self.subTest(env=extra):
                done = subprocess.run([self.program], cwd=self.work,
                                      env=dict(self.env, **extra), capture_output=True,
                                      text=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 0, done.stderr)
                if "TANDREL_UI" in extra:
                    with open(self.env["TANDREL_UI_LOG"]) as log:
                        self.assertIn('"text":"Hello, world!"', log.read())
                    os.remove(self.env["TANDREL_UI_LOG"])
                else:
                    self.assertEqual(done.stdout, "Hello, world!\n")

    def test_in_a_terminal(self):
        pid, terminal = pty.fork()
        if pid == 0:
            os.execve(self.program, [self.program], dict(self.env, TANDREL_UI="terminal",
                                                         TERM="xterm"))
        screen = b""
        deadline = time.monotonic() + TIMEOUT
        while b"Hello, world!" not in screen and time.monotonic() < deadline:
            if select.select([terminal], [], [], 0.1)[0]:
                screen += os.read(terminal, 4096)
        self.assertIn(b"Hello, world!", screen)
        status = self.press_return_until_it_ends(pid, terminal)
        os.close(terminal)
        self.assertEqual(status, 0)

    @staticmethod
    def press_return_until_it_ends(pid, terminal):
        """Presses Return until the program ends and gives its exit status (None if it never
        ended). The key is pressed again because a key typed while the box is still setting
        the terminal up can be flushed away; the program is killed at the deadline."""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            try:
                os.write(terminal, b"\r")
                while select.select([terminal], [], [], 0.5)[0]:
                    if not os.read(terminal, 4096):
                        break
            except OSError:  # the program ended and closed the terminal
                pass
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        return None

    def test_on_the_desktop_with_the_plugin_beside_it(self):
        if not PLUGIN:
            self.skipTest("the desktop plugin was not built")
        shutil.copy(PLUGIN, self.work)
        with VirtualDisplay() as x:
            env = dict(x.env, **self.env)
            program = subprocess.Popen([self.program], cwd=self.work, env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                box = x.find("TandrelDLL")
                x.run("xdotool", "windowfocus", "--sync", box, "key", "Return")
                out, err = program.communicate(timeout=TIMEOUT)
            finally:
                program.kill()
            self.assertEqual(program.returncode, 0, err)
        self.assertFalse(os.path.exists(self.env["TANDREL_UI_LOG"]))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--tandrel", required=True)
    parser.add_argument("--plugin")
    parser.add_argument("--sanitize", action="store_true")
    options, rest = parser.parse_known_args()
    TANDREL, SANITIZED = os.path.abspath(options.tandrel), options.sanitize
    PLUGIN = options.plugin and os.path.abspath(options.plugin)
    unittest.main(argv=[sys.argv[0]] + rest)
