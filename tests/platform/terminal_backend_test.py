#!/usr/bin/env python3
"""The terminal backend through a pseudo-terminal: boxes drawn and answered on the controlling
terminal while standard input and output are redirected, the keys of each button set, the
line editor, and the marked lines of script windows.

usage: terminal_backend_test.py PLATFORM_DRIVER
"""
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time
import unittest

DRIVER = None
TIMEOUT = 10


class Session:
    """The driver running with a pty as its controlling terminal and stdout in a file."""

    def __init__(self, *actions):
        self.out = tempfile.NamedTemporaryFile(prefix="driver-out-", delete=False)
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            null = os.open(os.devnull, os.O_RDONLY)
            os.dup2(null, 0)
            os.dup2(self.out.fileno(), 1)
            os.execv(DRIVER, [DRIVER, "terminal", *actions])
        self.screen = b""

    def expect(self, text):
        """Reads the terminal until `text` shows up; fails after TIMEOUT seconds."""
        want = text.encode()
        deadline = time.monotonic() + TIMEOUT
        while want not in self.screen:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("%r not on the terminal:\n%s" % (text, self.screen.decode(errors="replace")))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError("terminal closed before %r:\n%s" % (text, self.screen.decode(errors="replace")))
                self.screen += chunk

    def send(self, keys):
        os.write(self.master, keys.encode() if isinstance(keys, str) else keys)

    def finish(self):
        """Waits for the driver to end; gives (status, stdout, whole terminal text)."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                raise AssertionError("driver did not end")
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    self.screen += os.read(self.master, 4096)
                except OSError:
                    pass
        while select.select([self.master], [], [], 0.1)[0]:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.screen += chunk
        os.close(self.master)
        with open(self.out.name, "rb") as f:
            stdout = f.read().decode()
        os.unlink(self.out.name)
        return os.waitstatus_to_exitcode(status), stdout, self.screen.decode().replace("\r\n", "\n")


def answer(style, *keys):
    """Opens one box of `style`, sends each key after the buttons are drawn, gives the code."""
    s = Session("msgbox", str(style), "Text", "Title")
    s.expect("Enter: ")
    for k in keys:
        s.send(k)
        time.sleep(0.15)  # a lone Escape is told from an arrow key by the pause after it
    status, stdout, _ = s.finish()
    assert status == 0, stdout
    return int(stdout.split()[1])


class MessageBoxes(unittest.TestCase):
    def test_keys_answer_the_codes_of_each_set(self):
        table = [
            # (style, keys, code)
            (0, ["\r"], 1), (0, ["\x1b"], 1),
            (1, ["c"], 2), (1 + 256, ["\r"], 2), (1, ["\x1b"], 2),
            (2, ["\x1b", "r"], 4), (2 + 512, ["\r"], 5), (2, ["A"], 3),
            (3, ["n"], 7), (3 + 512, ["\n"], 2), (3, ["\t", "\r"], 7), (3, ["\x1b[D", "\r"], 2),
            (4 + 32, ["y"], 6), (4 + 32, ["\x1b", "q", "n"], 7), (4 + 256, ["\r"], 7),
            (5, ["\x1b[C", "\r"], 2), (5, ["r"], 4),
        ]
        for style, keys, code in table:
            with self.subTest(style=style, keys=keys):
                self.assertEqual(answer(style, *keys), code)

    def test_box_is_drawn_on_the_terminal_not_on_stdout(self):
        s = Session("msgbox", str(3 + 32 + 256), "Save the file?\nIt changed.", "Editor")
        s.expect("Enter: No")
        s.send("y")
        status, stdout, screen = s.finish()
        self.assertEqual(status, 0)
        self.assertEqual(stdout, "msgbox 6\n")
        self.assertIn("+-- message: Editor (question)\n| Save the file?\n| It changed.\n", screen)
        self.assertIn("|  (Y)es  [(N)o]  (C)ancel     Enter: No  Esc: Cancel", screen)
        self.assertIn("+-- answer: Yes\n", screen)

    def test_script_text_cannot_drive_the_terminal(self):
        s = Session("msgbox", "0", "clear\x1b[2J", "T")
        s.expect("Enter: OK")
        s.send("\r")
        _, _, screen = s.finish()
        self.assertIn("| clear^[[2J\n", screen)
        self.assertNotIn("\x1b[2J", screen)

    def test_ctrl_d_ends_the_box_with_a_failure_saying_the_input_ended(self):
        s = Session("msgbox", "4", "Text", "Title")
        s.expect("Enter: ")
        s.send("\x04")
        status, stdout, screen = s.finish()
        self.assertEqual(status, 3)
        self.assertEqual(stdout, "")
        self.assertIn("the input ended while a message box was open", screen)


class InputBoxes(unittest.TestCase):
    def typed(self, *keys):
        s = Session("input", "Your name?", "Ask")
        s.expect("| > ")
        for k in keys:
            s.send(k)
            time.sleep(0.15)
        status, stdout, screen = s.finish()
        self.assertEqual(status, 0)
        return stdout, screen

    def test_line_editor(self):
        table = [
            (["Zoë\r"], 'input "Zoë"\n'),
            (["Zoë", "\x7f", "e\r"], 'input "Zoe"\n'),   # backspace takes the whole ë
            (["日本", "\x7f\x7f\x7f", "ok\r"], 'input "ok"\n'),
            (["abc", "\x15", "x\r"], 'input "x"\n'),     # Ctrl-U empties the line
            (["abc", "\x1b"], 'input ""\n'),             # Escape cancels
            (["a\x1b[Cb\r"], 'input "ab"\n'),            # arrow keys type nothing
        ]
        for keys, out in table:
            with self.subTest(keys=keys):
                self.assertEqual(self.typed(*keys)[0], out)

    def test_prompt_and_title_on_the_terminal(self):
        _, screen = self.typed("Ana\r")
        self.assertIn("+-- input: Ask\n| Your name?\n", screen)
        self.assertIn('+-- answer: "Ana"\n', screen)


class Windows(unittest.TestCase):
    def test_every_window_action_is_a_marked_line(self):
        s = Session("open", "1", "print", "1", "Hello", "caption", "1", "First",
                    "print", "1", "again", "width", "1", "6000", "height", "1", "2880.5",
                    "open", "2", "print", "2", "Two", "textbox", "2", "close", "1")
        status, stdout, screen = s.finish()
        self.assertEqual(status, 0)
        self.assertEqual(stdout, "")
        self.assertEqual(screen.splitlines(), [
            '[window 1 "Form1"] shown',
            '[window 1 "Form1"] print: Hello',
            '[window 1 "Form1"] caption: First',
            '[window 1 "First"] print: again',
            '[window 1 "First"] width: 6000 twips',
            '[window 1 "First"] height: 2880.5 twips',
            '[window 2 "Form1"] shown',
            '[window 2 "Form1"] print: Two',
            '[window 2 "Form1"] text box Text1 at 20, 20 twips',
            '[window 1 "First"] hidden',
        ])


class NoTerminal(unittest.TestCase):
    def test_without_a_controlling_terminal_the_backend_is_not_there(self):
        proc = subprocess.run([DRIVER, "terminal", "msgbox", "0", "x", "y"], stdin=subprocess.DEVNULL,
                              capture_output=True, start_new_session=True, timeout=TIMEOUT)
        self.assertEqual(proc.returncode, 2)
        self.assertIn(b"not available", proc.stderr)


if __name__ == "__main__":
    DRIVER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
