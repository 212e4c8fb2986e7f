#!/usr/bin/env python3
"""The desktop backend on a virtual X display pinned to 96 dots per inch: two script windows
with captions, printed lines and sizes in twips, a Yes/No box answered by a key, and a
screenshot of it all checked and left for a person to look at.

usage: desktop_backend_test.py PLATFORM_DRIVER TANDREL SCREENSHOT_DIR
"""
import json
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

DRIVER = None
TANDREL = None
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripts", "two_windows.wj")
SHOTS = None
TIMEOUT = 20
DISPLAY_SIZE = (800, 600)
DPI = 96  # so that 1440 twips are 96 pixels


def twips(n):
    return round(n * DPI / 1440)


class VirtualDisplay:
    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="tandrel-x-")
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % DISPLAY_SIZE,
             "-dpi", str(DPI), "-nolisten", "tcp"], pass_fds=[write_fd],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip(), QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=self.dir)
        self.env.pop("WAYLAND_DISPLAY", None)
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              timeout=TIMEOUT).stdout

    def find(self, name):
        """The id of the window titled `name`, waiting until it is mapped."""
        return self.run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % name).split()[0]

    def geometry(self, window):
        info = self.run("xwininfo", "-id", window)
        value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def screenshot(self, path):
        self.run("import", "-window", "root", path)
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                             timeout=TIMEOUT).stdout
        return Image(ppm)


class Image:
    def __init__(self, ppm):
        parts = ppm.split(maxsplit=4)
        self.width, self.height = int(parts[1]), int(parts[2])
        self.pixels = parts[4]

    def gray(self, x, y):
        i = 3 * (y * self.width + x)
        r, g, b = self.pixels[i:i + 3]
        return (r + g + b) // 3

    def has_red(self, left, top, width, height):
        """Whether the rectangle holds a strongly red pixel, such as the error icon's."""
        for y in range(top, top + height):
            for x in range(left, left + width):
                i = 3 * (y * self.width + x)
                r, g, b = self.pixels[i:i + 3]
                if r > 180 and g < 80 and b < 80:
                    return True
        return False

    def inked_rows(self, left, top, width, height):
        """Rows (from `top`) of the rectangle that hold a dark pixel: drawn text."""
        return [y - top for y in range(top, top + height)
                if any(self.gray(x, y) < 100 for x in range(left, left + width))]


def decimal_comma_env(env, folder):
    """`env` with a process locale that writes a decimal comma, compiled into `folder`."""
    # localedef exits 1 for warnings about the locale's source; the compiled files are what count.
    subprocess.run(["localedef", "-c", "-i", "de_DE", "-f", "UTF-8",
                    os.path.join(folder, "de_DE.UTF-8")], capture_output=True, timeout=TIMEOUT)
    return dict(env, LOCPATH=folder, LC_ALL="de_DE.UTF-8")


class DesktopInADecimalCommaLocale(unittest.TestCase):
    """The toolkit sets the process locale from the environment; numbers keep their point."""

    def test_evaluator_and_executor_keep_the_decimal_point(self):
        with VirtualDisplay() as x:
            env = decimal_comma_env(x.env, x.dir)
            locale_check = subprocess.run(["locale", "decimal_point"], env=env,
                                          capture_output=True, text=True, timeout=TIMEOUT)
            self.assertEqual(locale_check.stdout.strip(), ",", locale_check.stderr)
            requests = [("Eval2", ["1.5*2"]), ("Exec", [["f% << 1.5+1"], 0]),
                        ("get_var", ["f%"]), ("FormatEval", ["2^.5"])]
            lines = [json.dumps({"jsonrpc": "2.0", "id": i, "method": m, "params": p})
                     for i, (m, p) in enumerate(requests)]
            done = subprocess.run([TANDREL, "--ui", "gui", "serve"], input="\n".join(lines) + "\n",
                                  env=env, capture_output=True, text=True, timeout=TIMEOUT)
            results = [json.loads(line).get("result") for line in done.stdout.splitlines()]
            self.assertEqual(results[0], "3", done.stdout + done.stderr)
            self.assertEqual(results[2:], ["2.5", "1.4142135623731"], done.stdout + done.stderr)


class DesktopWithoutDisplay(unittest.TestCase):
    """--ui gui where no display answers is a usage error explained in one line."""

    CASES = [("no display named", None), ("a display nobody serves", ":98765")]

    def run_without_display(self, display, *options):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "TANDREL_UI"):
            env.pop(name, None)
        if display:
            env["DISPLAY"] = display
        return subprocess.run([TANDREL, "--ui", "gui", *options, "-"], input='x% = 1\n',
                              env=env, capture_output=True, text=True, timeout=TIMEOUT)

    def test_one_line_naming_the_variables_and_status_2(self):
        for case, display in self.CASES:
            with self.subTest(case):
                done = self.run_without_display(display)
                self.assertEqual(done.returncode, 2, done.stderr)
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertIn("DISPLAY is %s" % ('"%s"' % display if display else "unset"), lines[0])
                self.assertIn("WAYLAND_DISPLAY is unset", lines[0])
                self.assertNotIn("Reinstalling", done.stderr)

    def test_verbose_adds_the_toolkits_text(self):
        done = self.run_without_display(None, "--verbose")
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("WAYLAND_DISPLAY", done.stderr.splitlines()[0])
        self.assertIn("tandrel: desktop: ", done.stderr)
        self.assertGreater(len(done.stderr.splitlines()), 1, done.stderr)


class DesktopScript(unittest.TestCase):
    def test_two_windows_and_a_question(self):
        with VirtualDisplay() as x:
            driver = subprocess.Popen(
                [DRIVER, "gui",
                 "open", "1", "caption", "1", "First window",
                 "print", "1", "Hello from window one", "print", "1", "A second line",
                 "open", "2", "caption", "2", "Second window", "print", "2", "Window two",
                 "width", "2", "6000", "height", "2", "2880",
                 "msgbox", str(4 + 32), "Do you like the windows?", "Question",
                 "print", "1", "answered", "wait"],
                env=x.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                first, second, box = x.find("First window"), x.find("Second window"), x.find("Question")
                # No window manager places them: the second is cascaded off the first.
                deadline = time.monotonic() + TIMEOUT
                while x.geometry(first)[:2] == x.geometry(second)[:2] and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertNotEqual(x.geometry(first)[:2], x.geometry(second)[:2])
                # Lay them side by side as a person would.
                for window, (left, top) in ((first, (20, 20)), (second, (360, 20)), (box, (20, 300))):
                    x.run("xdotool", "windowmove", "--sync", window, str(left), str(top))
                time.sleep(0.5)
                self.assertEqual(x.geometry(first), (20, 20, twips(4680), twips(3195)))
                self.assertEqual(x.geometry(second), (360, 20, twips(6000), twips(2880)))

                image = x.screenshot(os.path.join(SHOTS, "desktop_backend.png"))
                rows = image.inked_rows(20, 20, twips(4680), twips(3195))
                self.assertTrue(rows and rows[0] < 20, rows)           # first line at the top
                self.assertTrue(any(r >= 20 for r in rows), rows)        # a second line below it
                self.assertTrue(image.inked_rows(360, 20, twips(6000), 20))
                bx, by, bw, bh = x.geometry(box)
                self.assertTrue(image.inked_rows(bx, by, bw, bh))

                x.run("xdotool", "windowfocus", "--sync", box, "key", "n")
                self.assertEqual(driver.stdout.readline(), "msgbox 7\n")
                time.sleep(0.5)
                self.assertIsNone(driver.poll(), "the driver must wait while windows are shown")
                x.screenshot(os.path.join(SHOTS, "desktop_backend_answered.png"))
            finally:
                driver.terminate()
                _, err = driver.communicate(timeout=TIMEOUT)
            self.assertNotIn("not created in the main", err)

    def test_script_runs_visibly_and_gets_the_answer(self):
        with VirtualDisplay() as x:
            env = dict(x.env)
            env.pop("TANDREL_UI", None)  # the default: the desktop, since a display is there
            tandrel = subprocess.Popen([TANDREL, "runc", SCRIPT], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            try:
                first, second, box = x.find("First window"), x.find("Second window"), x.find("Question")
                for window, (left, top) in ((first, (20, 20)), (second, (360, 20)), (box, (20, 300))):
                    x.run("xdotool", "windowmove", "--sync", window, str(left), str(top))
                time.sleep(0.5)
                self.assertEqual(x.geometry(first)[2:], (twips(4680), twips(3195)))
                self.assertEqual(x.geometry(second)[2:], (twips(6000), twips(2880)))
                image = x.screenshot(os.path.join(SHOTS, "two_windows_script.png"))
                self.assertTrue(image.inked_rows(20, 20, twips(4680), 30))
                self.assertTrue(image.inked_rows(360, 20, twips(6000), 20))
                x.run("xdotool", "windowfocus", "--sync", box, "key", "y")
                x.find("Answer 6")  # the script put the code it got into the caption
                time.sleep(0.3)
                x.screenshot(os.path.join(SHOTS, "two_windows_script_answered.png"))
                self.assertIsNone(tandrel.poll(), "tandrel must wait while windows are shown")
            finally:
                tandrel.terminate()
                tandrel.communicate(timeout=TIMEOUT)

    def test_says_on_the_terminal_that_it_waits_for_the_windows(self):
        with VirtualDisplay() as x:
            env = dict(x.env)
            env.pop("TANDREL_UI", None)
            terminal, stderr_end = pty.openpty()
            tandrel = subprocess.Popen([TANDREL, "runc", SCRIPT], env=env, stdout=subprocess.DEVNULL,
                                       stderr=stderr_end)
            os.close(stderr_end)
            try:
                x.run("xdotool", "windowfocus", "--sync", x.find("Question"), "key", "y")
                said = b""
                deadline = time.monotonic() + TIMEOUT
                while b"\n" not in said and time.monotonic() < deadline:
                    if select.select([terminal], [], [], 0.5)[0]:
                        said += os.read(terminal, 1024)
                self.assertEqual(said, b"tandrel: the script has ended; waiting until its windows "
                                       b"are closed\r\n")
                self.assertIsNone(tandrel.poll())
            finally:
                tandrel.terminate()
                tandrel.wait(timeout=TIMEOUT)
                os.close(terminal)

    def test_run_time_failure_is_shown_in_an_error_box(self):
        with VirtualDisplay() as x, tempfile.TemporaryDirectory() as work:
            script = os.path.join(work, "fails.wccj")
            with open(script, "wb") as f:
                f.write(b'x% = 1\r\ny% = String.left("abc", "q")\r\n')
            env = dict(x.env)
            env.pop("TANDREL_UI", None)
            tandrel = subprocess.Popen([TANDREL, "run", "fails.wccj"], cwd=work, env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                box = x.find("Tandrel")
                time.sleep(0.3)
                self.assertIsNone(tandrel.poll(), "tandrel must wait until the box is closed")
                image = x.screenshot(os.path.join(SHOTS, "run_time_failure_box.png"))
                self.assertTrue(image.has_red(*x.geometry(box)), "the box shows the error icon")
                x.run("xdotool", "windowfocus", "--sync", box, "key", "Return")
                _, err = tandrel.communicate(timeout=TIMEOUT)
            finally:
                if tandrel.poll() is None:
                    tandrel.terminate()
                    tandrel.communicate(timeout=TIMEOUT)
            self.assertEqual(tandrel.returncode, 3)
            self.assertEqual(err, "fails.wccj:2: Type mismatch: 'q' is not a number\n"
                                  '    y% = String.left("abc", "q")\n')

    def test_compile_prints_its_refusal_and_opens_no_box(self):
        with VirtualDisplay() as x, tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "bad.wccj"), "wb") as f:
                f.write(b'x$ = "open\r\n')
            env = dict(x.env)
            env.pop("TANDREL_UI", None)
            env.pop("TANDREL_UI_LOG", None)
            done = subprocess.run([TANDREL, "compile", "bad.wccj"], cwd=work, env=env,
                                  capture_output=True, text=True, timeout=TIMEOUT)
            self.assertEqual(done.returncode, 1)
            self.assertEqual(done.stderr,
                             "bad.wccj:1: Inconsist\u00eancia na quantidade de aspas na linha: 2\n")


if __name__ == "__main__":
    DRIVER = os.path.abspath(sys.argv.pop(1))
    TANDREL = os.path.abspath(sys.argv.pop(1))
    SHOTS = os.path.abspath(sys.argv.pop(1))
    os.makedirs(SHOTS, exist_ok=True)
    unittest.main(verbosity=1)
