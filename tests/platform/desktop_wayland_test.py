#!/usr/bin/env python3
"""The desktop backend on a Wayland compositor (a headless Weston, Qt's wayland platform): a
script window with a printed line and a Yes/No box, answered once the compositor shows it.

usage: desktop_wayland_test.py PLATFORM_DRIVER WESTON
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

DRIVER = None
WESTON = None
TIMEOUT = 60  # generous: the machine may be loaded
SOCKET = "tandrel-test"


class HeadlessWeston:
    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="tandrel-wl-")
        os.chmod(self.dir, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.dir, WAYLAND_DISPLAY=SOCKET,
                        QT_QPA_PLATFORM="wayland")
        for name in ("DISPLAY", "TANDREL_UI"):
            self.env.pop(name, None)
        self.server = subprocess.Popen(
            [WESTON, "--backend=headless-backend.so", "--socket=" + SOCKET, "--idle-time=0"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(os.path.join(self.dir, SOCKET)):
            if self.server.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("weston did not start")
            time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        # Weston starts helper clients of its own: end its whole process group.
        os.killpg(self.server.pid, 15)
        self.server.wait(timeout=TIMEOUT)
        shutil.rmtree(self.dir, ignore_errors=True)


class DesktopOnWayland(unittest.TestCase):
    def test_window_and_box_answered(self):
        with HeadlessWeston() as wayland:
            done = subprocess.run(
                [DRIVER, "gui", "open", "1", "caption", "1", "On Wayland", "print", "1", "Hello",
                 "press", "y", "msgbox", str(4 + 32), "Does it run on Wayland?", "Question",
                 "print", "1", "answered"],
                env=wayland.env, capture_output=True, text=True, timeout=TIMEOUT)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stdout, "msgbox 6\n", done.stderr)


if __name__ == "__main__":
    DRIVER = os.path.abspath(sys.argv.pop(1))
    WESTON = sys.argv.pop(1)
    unittest.main(verbosity=1)
