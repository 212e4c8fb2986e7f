#!/usr/bin/env python3
"""Process-level tests of the limits and the interrupt against one slow line: a line of many
long searches, which alone takes several seconds. `--timeout`, Ctrl-C, a request's own limits
and `$/cancelRequest` each end the run within a bound of the moment they apply, and a run
past its time limit never ends as a success; the time limit also ends a run whose box waits
for a client that does not answer (`--ui client`).

usage: slow_line_limits.py --tandrel PATH [unittest options]
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_control  # noqa: E402
from serve_control import Server, cancelled  # noqa: E402

TANDREL = None
# The documentation promises a run ends within milliseconds of its limit; the tests allow for
# a slow, loaded machine and sanitizer builds. The slow line itself takes about 30 s (far
# longer in sanitizer builds) when nothing stops it inside the line, so the bound still tells.
BOUND_SECONDS = 8

CALL, END, SEP = "\u0192", "\u00a3", " \u00e6,\u00d8 "


def slow_lines(searches=400):
    """A text of 32,000 "a", one of 15,000 "a" and a "b", then one line that searches the first
    for the second `searches` times (each search compares some 250 million characters; the
    marker numbers make every call a call of its own), then a box that shows only when that
    line is done."""
    call = "%s%d%sString.find(s$" + SEP + "t$)%s%d%s"
    return ['s$ << "%s"' % ("a" * 32000), 't$ << "%s"' % ("a" * 15000 + "b"),
            "x% << " + " + ".join(call % (CALL, i, END, CALL, i, END)
                                  for i in range(1, searches + 1)),
            '%s%d%sSystem.messagebox("done")%s%d%s'
            % (CALL, searches + 1, END, CALL, searches + 1, END)]


class SlowLineTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="tandrel-slow-")
        self.folder = self._dir.name
        self.script = os.path.join(self.folder, "slow.wj")
        with open(self.script, "wb") as f:
            f.write(("\r\n".join(slow_lines()) + "\r\n").encode("cp1252"))
        self.log = os.path.join(self.folder, "ui.log")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.folder,
                    "LC_ALL": "C", "TANDREL_UI_LOG": self.log}
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if k in os.environ:
                self.env[k] = os.environ[k]

    def tearDown(self):
        self._dir.cleanup()

    def runc(self, *options):
        return subprocess.Popen([TANDREL, "--ui", "headless", "runc", *options, "slow.wj"],
                                cwd=self.folder, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def finish(self, process):
        try:
            _, err = process.communicate(timeout=serve_control.WAIT_SECONDS)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        return process.returncode, err.splitlines()[0] if err else ""

    def serve(self, *options):
        """A server that is killed if a test still waits on it after WAIT_SECONDS, so that a
        run the limits fail to end cannot hold the test."""
        server = Server(self.folder, *options)
        watchdog = threading.Timer(serve_control.WAIT_SECONDS, server.process.kill)
        watchdog.start()
        self.addCleanup(watchdog.cancel)
        self.addCleanup(server.stop)
        return server

    def assertNoBox(self):
        self.assertFalse(os.path.exists(self.log) and "done" in open(self.log).read())

    def test_timeout_ends_the_slow_line_within_the_bound(self):
        started = time.monotonic()
        status, first = self.finish(self.runc("--timeout", "1"))
        self.assertLess(time.monotonic() - started, 1 + BOUND_SECONDS)
        self.assertEqual(status, 3)
        self.assertRegex(first, r"^slow\.wj:\d+: time limit: the run took longer than 1 s$")
        self.assertNoBox()

    def test_ctrl_c_ends_the_slow_line_within_the_bound(self):
        process = self.runc()
        time.sleep(0.5)
        signalled = time.monotonic()
        process.send_signal(signal.SIGINT)
        status, first = self.finish(process)
        self.assertLess(time.monotonic() - signalled, BOUND_SECONDS)
        self.assertEqual(status, 3)
        self.assertRegex(first, r"^slow\.wj:\d+: interrupted$")
        self.assertNoBox()

    def test_a_request_s_timeout_and_a_cancellation_end_the_slow_line_within_the_bound(self):
        server = self.serve()
        started = time.monotonic()
        server.send({"jsonrpc": "2.0", "id": 1, "method": "Exec", "params": [slow_lines()],
                     "limits": {"timeout": 0.5}})
        answer = server.receive()
        self.assertLess(time.monotonic() - started, 0.5 + BOUND_SECONDS)
        self.assertEqual(answer["error"]["message"], "time limit: the run took longer than 0.5 s")
        server.request(2, "Exec", slow_lines())
        time.sleep(0.5)
        sent = time.monotonic()
        server.cancel(2)
        self.assertEqual(server.receive(), cancelled(2))
        self.assertLess(time.monotonic() - sent, BOUND_SECONDS)
        self.assertEqual(server.close(), 0)
        self.assertNoBox()

    def test_timeout_ends_a_box_the_client_does_not_answer(self):
        server = self.serve("--ui", "client")
        started = time.monotonic()
        server.send({"jsonrpc": "2.0", "id": 1, "method": "Exec",
                     "params": [['%s1%sSystem.messagebox("answer me")%s1%s'
                                 % (CALL, END, CALL, END)]],
                     "limits": {"timeout": 1}})
        self.assertEqual(server.receive()["method"], "ui/messageBox")
        answer = server.receive()
        self.assertLess(time.monotonic() - started, 1 + BOUND_SECONDS)
        self.assertEqual(answer["error"]["message"], "time limit: the run took longer than 1 s")
        server.request(2, "FormatEval", "2+3")
        self.assertEqual(server.receive()["result"], "5")
        self.assertEqual(server.close(), 0)


def main():
    global TANDREL
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--tandrel", required=True)
    known, rest = parser.parse_known_args()
    TANDREL = os.path.abspath(known.tandrel)
    serve_control.TANDREL = TANDREL
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
