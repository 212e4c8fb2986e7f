#!/usr/bin/env python3
"""Process-level tests of `tandrel serve` while a method runs: cancelling a request with
$/cancelRequest, and the requests that wait meanwhile.

Every test starts its own server in a fresh temporary folder, on the headless backend with its
UI log in the folder, so a test sees a script's boxes as they happen.

usage: serve_control.py --tandrel PATH [unittest options]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

TANDREL = None
# How long a test waits for an answer or a state it polls for.
WAIT_SECONDS = 20
# A message box, then a step line in a loop that never ends, as compiled script bytes.
ENDLESS = ("\u01921\u00a3System.messagebox(\"started\")\u01921\u00a3\r\n"
           "i% << 0\r\nwhile\u20391\u203a (-1)\r\ni%++\r\nloop\u20391\u203a\r\n").encode("cp1252")


class Server:
    def __init__(self, folder, *options):
        self.folder = folder
        self.log = os.path.join(folder, "ui.log")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "LC_ALL": "C",
               "XDG_CONFIG_HOME": os.path.join(folder, "config"),
               "XDG_CACHE_HOME": os.path.join(folder, "cache"), "TANDREL_UI_LOG": self.log}
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if k in os.environ:
                env[k] = os.environ[k]
        self.process = subprocess.Popen([TANDREL, *options, "serve"], cwd=folder, env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def send(self, message):
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()

    def request(self, id, method, *params):
        self.send({"jsonrpc": "2.0", "id": id, "method": method, "params": list(params)})

    def cancel(self, id):
        self.send({"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": id}})

    def receive(self):
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError("the server closed its output")
        return json.loads(line)

    def wait_for_box(self, text):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if os.path.exists(self.log) and text in open(self.log, encoding="utf-8").read():
                return
            time.sleep(0.02)
        raise AssertionError("no box %r" % text)

    def close(self):
        self.process.stdin.close()
        status = self.process.wait(timeout=WAIT_SECONDS)
        self.process.stdout.close()
        return status


def cancelled(id):
    return {"jsonrpc": "2.0", "id": id, "error": {"code": -32800, "message": "request cancelled"}}


def result(id, value):
    return {"jsonrpc": "2.0", "id": id, "result": value}


class CancelTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="tandrel-serve-")
        with open(os.path.join(self._dir.name, "endless.wj"), "wb") as f:
            f.write(ENDLESS)
        self.server = Server(self._dir.name)

    def tearDown(self):
        if self.server.process.poll() is None:
            self.server.process.kill()
            self.server.process.wait()
        self._dir.cleanup()

    def test_cancel_ends_a_running_script_and_the_requests_after_it_are_answered(self):
        s = self.server
        s.request(1, "RunC", "endless.wj")
        s.request(2, "FormatEval", "1+2")
        s.wait_for_box("started")
        s.cancel(1)
        self.assertEqual(s.receive(), cancelled(1))
        self.assertEqual(s.receive(), result(2, "3"))
        # The engine lives on, with what the script stored before it was stopped.
        s.request(3, "get_var", "i%")
        self.assertGreater(int(s.receive()["result"]), 0)
        self.assertEqual(s.close(), 0)

    def test_a_request_cancelled_before_it_starts_does_not_run(self):
        s = self.server
        s.request(1, "RunC", "endless.wj")
        s.request("two", "Exec", ["x% << 7"])
        s.wait_for_box("started")
        s.cancel("two")
        s.cancel(1)
        self.assertEqual(s.receive(), cancelled(1))
        self.assertEqual(s.receive(), cancelled("two"))
        s.request(3, "get_var", "x%")
        self.assertEqual(s.receive(), result(3, None))

    def test_a_cancellation_of_no_waiting_request_changes_nothing(self):
        s = self.server
        s.cancel(9)
        s.request(1, "FormatEval", "2*3")
        self.assertEqual(s.receive(), result(1, "6"))
        s.cancel(1)
        s.send({"jsonrpc": "2.0", "id": 2, "method": "$/cancelRequest", "params": {"id": 1}})
        self.assertEqual(s.receive(), result(2, None))
        self.assertEqual(s.close(), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tandrel", required=True)
    args, rest = parser.parse_known_args()
    TANDREL = os.path.abspath(args.tandrel)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)
