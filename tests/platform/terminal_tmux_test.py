#!/usr/bin/env python3
"""A script with two windows and a Yes/No question run in the terminal backend inside tmux:
the pane shows every box and window line, and the key typed comes back as the answer. And
`serve` started on a terminal, which answers at once unless a terminal backend is asked for.
And an endless script, run by the tool and as a stand-alone program: Ctrl-C interrupts it.
And the REPL, typed into as a person would.

usage: terminal_tmux_test.py TANDREL
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

TANDREL = None
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripts", "two_windows.wj")
TIMEOUT = 20


def read(path):
    with open(path) as f:
        return f.read()


class Tmux:
    """tandrel (or `program`) with `args` in a tmux pane, in a fresh folder holding `files`
    (name: bytes, made executable so that a program among them can be started), standard
    input from `stdin` (a text) and standard output to a file: redirected as under a host, so
    that the boxes use the terminal itself; with `interactive`, standard input and output are
    the pane's own terminal instead."""

    def __init__(self, *args, stdin="", files=None, program=None, interactive=False):
        self.args = args
        self.stdin = stdin
        self.files = files or {}
        self.program = program or TANDREL
        self.redirections = "" if interactive else "<stdin >stdout"

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="tandrel-tmux-")
        # A server of its own for each pane: one just killed may still hold its socket.
        self.socket = "tandrel-test-" + os.path.basename(self.dir)
        self.status = os.path.join(self.dir, "status")
        with open(os.path.join(self.dir, "stdin"), "w") as f:
            f.write(self.stdin)
        for name, data in self.files.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
            os.chmod(os.path.join(self.dir, name), 0o755)
        command = "cd %s && env -u DISPLAY -u WAYLAND_DISPLAY -u TANDREL_UI %s %s %s; echo $? >%s" % (
            self.dir, self.program, " ".join(shlex.quote(a) for a in self.args),
            self.redirections, self.status)
        # bash goes on when its child ends by itself after Ctrl-C, as an interactive shell
        # does; a plain sh would end together with the child.
        self.tmux("new-session", "-d", "-x", "120", "-y", "40", "bash", "-c", command + "; sleep 60")
        return self

    def __exit__(self, *exc):
        self.tmux("kill-server")
        shutil.rmtree(self.dir, ignore_errors=True)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, text=True, timeout=TIMEOUT).stdout

    def pane(self):
        return self.tmux("capture-pane", "-p")

    def wait_for(self, text):
        deadline = time.monotonic() + TIMEOUT
        while text not in self.pane():
            if time.monotonic() > deadline:
                raise AssertionError("%r not in the pane:\n%s" % (text, self.pane()))
            time.sleep(0.05)

    def stdout(self):
        return read(os.path.join(self.dir, "stdout"))

    def wait_for_exit(self):
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(self.status) or not read(self.status):
            if time.monotonic() > deadline:
                raise AssertionError("tandrel did not end:\n" + self.pane())
            time.sleep(0.05)
        return int(read(self.status))


class ScriptInTmux(unittest.TestCase):
    def test_pane_shows_every_box_and_window_line(self):
        # Redirected, the default would be standard input and output: the terminal is named.
        with Tmux("--ui", "terminal", "runc", SCRIPT) as t:
            t.wait_for("Enter: Yes")
            t.tmux("send-keys", "n")
            self.assertEqual(t.wait_for_exit(), 0)
            lines = [l.rstrip() for l in t.pane().splitlines() if l.strip()]
            self.assertEqual(lines, [
                '[window 1 "Form1"] shown',
                '[window 1 "Form1"] caption: First window',
                '[window 1 "First window"] print: Hello from window one',
                '[window 1 "First window"] print: A second line',
                '[window 2 "Form1"] shown',
                '[window 2 "Form1"] caption: Second window',
                '[window 2 "Second window"] print: Window two',
                '[window 2 "Second window"] width: 6000 twips',
                '[window 2 "Second window"] height: 2880 twips',
                '+-- message: Question (question)',
                '| Do you like the windows?',
                '| [(Y)es]  (N)o     Enter: Yes',
                '+-- answer: No',
                '[window 1 "First window"] print: answer 7',
                '[window 1 "First window"] caption: Answer 7',
            ])
            self.assertEqual(t.stdout(), "")


class ServeInTmux(unittest.TestCase):
    REQUEST = '{"jsonrpc":"2.0","id":1,"method":"get_var","params":["missing$"]}\n'
    ANSWER = '{"jsonrpc":"2.0","id":1,"result":null}\n'

    def test_serve_on_a_terminal_answers_without_waiting_for_a_key(self):
        with Tmux("serve", stdin=self.REQUEST) as t:
            self.assertEqual(t.wait_for_exit(), 0)
            self.assertEqual(t.stdout(), self.ANSWER)

    def test_serve_shows_boxes_on_the_terminal_when_asked_to(self):
        with Tmux("--ui", "terminal", "serve", stdin=self.REQUEST) as t:
            t.wait_for("missing$")
            t.tmux("send-keys", "Enter")
            self.assertEqual(t.wait_for_exit(), 0)
            self.assertEqual(t.stdout(), self.ANSWER)


# A window opened, which the pane shows once the script runs, and a step line in a loop that
# never ends, as compiled script bytes.
ENDLESS = ("\u01921\u00a3Form.\u00a21\u00a4.open()\u01921\u00a3\r\n"
           "i% << 0\r\nwhile\u20391\u203a (-1)\r\ni%++\r\nloop\u20391\u203a\r\n").encode("cp1252")


class CtrlCInTmux(unittest.TestCase):
    def test_ctrl_c_interrupts_the_tool(self):
        with Tmux("--ui", "terminal", "runc", "endless.wj", files={"endless.wj": ENDLESS}) as t:
            t.wait_for("shown")
            t.tmux("send-keys", "C-c")
            self.assertEqual(t.wait_for_exit(), 3)
            t.wait_for(": interrupted")
            self.assertRegex(t.pane(), r"endless\.wj:\d: interrupted")

    def test_ctrl_c_interrupts_a_program(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "endless.wj"), "wb") as f:
                f.write(ENDLESS)
            subprocess.run([TANDREL, "bundle", "endless.wj", "-o", "prog"], cwd=d, check=True)
            with open(os.path.join(d, "prog"), "rb") as f:
                program = f.read()
        # In the pane's own terminal, which a program takes by default.
        with Tmux(files={"prog": program}, program="./prog", interactive=True) as t:
            t.wait_for("shown")
            t.tmux("send-keys", "C-c")
            self.assertEqual(t.wait_for_exit(), 3)
            t.wait_for(": interrupted")
            self.assertRegex(t.pane(), r"prog:\d: interrupted")


class ReplInTmux(unittest.TestCase):
    def lines(self, t):
        return [l.rstrip() for l in t.pane().splitlines()]

    def enter(self, t, text, shows):
        """Types `text` and Enter, and waits until the pane shows the line `shows` once more
        (the pane keeps no spaces at the ends of its lines)."""
        shows = shows.rstrip()
        before = self.lines(t).count(shows)
        if text:
            t.tmux("send-keys", "-l", text)
        t.tmux("send-keys", "Enter")
        deadline = time.monotonic() + TIMEOUT
        while self.lines(t).count(shows) <= before:
            if time.monotonic() > deadline:
                raise AssertionError("%r not shown after %r:\n%s" % (shows, text, t.pane()))
            time.sleep(0.05)
        self.wait_for_prompt(t)

    def wait_for_prompt(self, t):
        """Waits until the REPL asks for the next line: keys typed before the line editor has
        the terminal again are echoed by the terminal itself and the line is drawn twice."""
        deadline = time.monotonic() + TIMEOUT
        while not [l for l in self.lines(t) if l][-1:] in (["tandrel>"], ["   ...>"]):
            if time.monotonic() > deadline:
                raise AssertionError("no prompt:\n%s" % t.pane())
            time.sleep(0.05)

    def test_entries_keep_their_variables_and_blocks_run_when_closed(self):
        with Tmux("--ui", "headless", "repl", interactive=True) as t:
            t.wait_for("tandrel>")
            self.enter(t, "x% = 41", "tandrel> x% = 41")
            self.enter(t, "x%++", "tandrel> x%++")
            self.enter(t, "x%", "42")
            self.enter(t, "1+2*3", "7")
            self.enter(t, "i% = 0", "tandrel> i% = 0")
            self.enter(t, "while (i% < 3)", "   ...> ")
            self.enter(t, "  i%++", "   ...>   i%++")
            self.enter(t, "loop", "tandrel> ")
            self.enter(t, "i%", "3")
            self.enter(t, 'y% = String.left(1, "q")', "run-time failure: Type mismatch: 'q' is not a number")
            self.enter(t, "x% + i%", "45")
            # Edited in the line: the cursor goes back over "*3", forward over "*", and the
            # "5" before it is taken back and replaced.
            t.tmux("send-keys", "-l", "2+5*3")
            t.tmux("send-keys", "Left", "Left", "Left", "Right", "BSpace")
            self.enter(t, "4", "14")
            # Ctrl-C drops the entry being typed; Up brings back the line before.
            t.tmux("send-keys", "-l", "while (")
            t.tmux("send-keys", "C-c")
            self.enter(t, "5*5", "25")
            t.tmux("send-keys", "Up")
            self.enter(t, "", "25")
            self.enter(t, ":vars", "i% = 3")
            self.assertIn("x% = 42", self.lines(t))
            t.tmux("send-keys", "-l", ":quit")
            t.tmux("send-keys", "Enter")
            self.assertEqual(t.wait_for_exit(), 0)

    def test_without_the_line_editor_lines_are_read_as_typed(self):
        # A copy of the tool away from its plugins: the line editor is looked for beside it and
        # in the installed folder; without it the repl says so and reads whole lines.
        with open(TANDREL, "rb") as f:
            tool = f.read()
        with Tmux("--ui", "headless", "repl", interactive=True, files={"tandrel": tool},
                  program="./tandrel") as t:
            t.wait_for("tandrel>")
            # -J joins the lines the pane wrapped.
            note = [l for l in t.tmux("capture-pane", "-p", "-J").splitlines()
                    if l.startswith("tandrel: ")]
            if note:  # else the installed folder holds the plugin
                self.assertRegex(note[0], r"^tandrel: line editing is off: the line editor is not "
                                 r"installed \(tandrel-line-editor\.so was not found next to the "
                                 r"program or in /.+/tandrel\)$")
            self.enter(t, "x% = 6 * 7", "tandrel> x% = 6 * 7")
            self.enter(t, "x%", "42")
            t.tmux("send-keys", "-l", ":quit")
            t.tmux("send-keys", "Enter")
            self.assertEqual(t.wait_for_exit(), 0)


if __name__ == "__main__":
    TANDREL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
