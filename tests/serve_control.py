#!/usr/bin/env python3
"""Process-level tests of `tandrel serve` while a method runs: cancelling a request with
$/cancelRequest, the requests that wait meanwhile, and boxes answered by the client with
`--ui client` (also through the example client in examples/host_client).

Every test starts its own server in a fresh temporary folder, on the headless backend with its
UI log in the folder, so a test sees a script's boxes as they happen.

usage: serve_control.py --tandrel PATH [unittest options]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

TANDREL = None
EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "examples",
                        "host_client")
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
            if os.path.exists(self.log):
                with open(self.log, encoding="utf-8") as f:
                    if text in f.read():
                        return
            time.sleep(0.02)
        raise AssertionError("no box %r" % text)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            if not stream.closed:
                stream.close()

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
        self.server.stop()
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

    def test_early_cancellations_are_never_lost(self):
        # Each cancellation follows its request by 0 to about 100 microseconds, across the
        # moment the server takes the request and starts its run. A lost one would be answered
        # with the time limit instead.
        s = self.server
        loop = ["i% << 0", "while\u20391\u203a (-1)", "i%++", "loop\u20391\u203a"]
        for n in range(2000):
            s.send({"jsonrpc": "2.0", "id": n, "method": "Exec", "params": [loop],
                    "limits": {"timeout": 5}})
            until = time.perf_counter() + (n % 11) * 10e-6
            while time.perf_counter() < until:
                pass
            s.cancel(n)
            self.assertEqual(s.receive(), cancelled(n))
        self.assertEqual(s.close(), 0)

    def test_a_cancellation_reaches_the_requests_of_a_batch(self):
        s = self.server
        s.send([{"jsonrpc": "2.0", "id": 1, "method": "RunC", "params": ["endless.wj"]},
                {"jsonrpc": "2.0", "id": 2, "method": "Exec", "params": [["x% << 7"]]},
                {"jsonrpc": "2.0", "id": 3, "method": "FormatEval", "params": ["1+2"]}])
        s.wait_for_box("started")
        s.cancel(2)
        s.cancel(1)
        self.assertEqual(s.receive(), [cancelled(1), cancelled(2), result(3, "3")])
        s.request(4, "get_var", "x%")
        self.assertEqual(s.receive(), result(4, None))

    def test_a_cancellation_of_no_waiting_request_changes_nothing(self):
        s = self.server
        s.cancel(9)
        s.request(1, "FormatEval", "2*3")
        self.assertEqual(s.receive(), result(1, "6"))
        s.cancel(1)
        s.send({"jsonrpc": "2.0", "id": 2, "method": "$/cancelRequest", "params": {"id": 1}})
        self.assertEqual(s.receive(), result(2, None))
        self.assertEqual(s.close(), 0)


# A Yes/No question whose answer picks the branch, and an input box stored in a variable.
QUESTIONS = ('declare answer%, branch$, name$\r\n'
             'answer = System.messagebox("Rain?", "Q", 4 + 32)\r\n'
             'if (answer == 7)\r\n\tbranch = "no"\r\nelse\r\n\tbranch = "yes"\r\nendif\r\n'
             'name = System.inputbox("Name?", "N")\r\n').encode("cp1252")


class ClientBoxesTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="tandrel-serve-")
        self.folder = self._dir.name
        for name, data in (("questions.wccj", QUESTIONS), ("endless.wj", ENDLESS)):
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        self.server = Server(self.folder, "--ui", "client")

    def tearDown(self):
        self.server.stop()
        self._dir.cleanup()

    def box_request(self, method, params):
        request = self.server.receive()
        self.assertEqual((request["method"], request["params"]), (method, params))
        return request["id"]

    def answer(self, id, result):
        self.server.send({"jsonrpc": "2.0", "id": id, "result": result})

    def test_the_answers_of_the_client_decide_the_branch_and_fill_the_variable(self):
        s = self.server
        s.request(1, "Run", "questions.wccj")
        self.answer(self.box_request("ui/messageBox", {"title": "Q", "text": "Rain?", "style": 36}), 7)
        self.answer(self.box_request("ui/inputBox", {"title": "N", "prompt": "Name?"}), "Ana")
        self.assertEqual(s.receive(), result(1, None))
        s.request(2, "get_var", "branch$")
        self.assertEqual(s.receive(), result(2, '"no"'))
        s.request(3, "get_var", "name$")
        self.assertEqual(s.receive(), result(3, '"Ana"'))
        self.assertEqual(s.close(), 0)

    def test_an_answer_the_box_cannot_take_gives_cancel_or_the_default_button(self):
        s = self.server
        # Yes/No/Cancel takes Cancel (2); Yes/No, without a Cancel, its default button, Yes (6).
        for style, taken, response in ((3, 2, {"error": {"code": -1, "message": "no"}}),
                                       (4, 6, {"result": 2}), (4, 6, {"result": "6"})):
            s.request(style, "Eval2", '\u01921\u00a3System.messagebox("Go?" \u00e6,\u00d8 "T" '
                      '\u00e6,\u00d8 %d)\u01921\u00a3' % style)
            id = self.box_request("ui/messageBox", {"title": "T", "text": "Go?", "style": style})
            s.send(dict({"jsonrpc": "2.0", "id": id}, **response))
            notice = s.receive()
            self.assertEqual(notice["method"], "ui/defaultAnswer")
            self.assertEqual((notice["params"]["id"], notice["params"]["answer"]), (id, taken))
            self.assertEqual(s.receive(), result(style, str(taken)))
        # The end of the input: the input box takes the empty text, the client is told so.
        s.request(9, "Run", "questions.wccj")
        self.answer(self.box_request("ui/messageBox", {"title": "Q", "text": "Rain?", "style": 36}), 6)
        self.box_request("ui/inputBox", {"title": "N", "prompt": "Name?"})
        s.process.stdin.close()
        notice = s.receive()
        self.assertEqual((notice["method"], notice["params"]["answer"], notice["params"]["reason"]),
                         ("ui/defaultAnswer", "", "the input ended"))
        self.assertEqual(s.receive(), result(9, None))
        self.assertEqual(s.process.wait(timeout=WAIT_SECONDS), 0)

    def test_a_cancellation_gives_up_the_box_the_request_waits_on(self):
        s = self.server
        s.request(1, "RunC", "endless.wj")
        s.request(2, "FormatEval", "4*5")
        self.box_request("ui/messageBox", {"title": "TandrelDLL", "text": "started", "style": 0})
        s.cancel(1)
        self.assertEqual(s.receive(), cancelled(1))
        self.assertEqual(s.receive(), result(2, "20"))
        self.assertEqual(s.close(), 0)

    def test_while_a_box_waits_a_full_queue_refuses_requests_and_the_answer_still_comes(self):
        # The queue holds 1024 lines; the server reads on for the box's answer, refusing the
        # requests past that at once, so that a client that pipelines cannot lock it up.
        s = self.server
        s.request("box", "Eval2", '\u01921\u00a3System.messagebox("Go?")\u01921\u00a3')
        id = self.box_request("ui/messageBox", {"title": "TandrelDLL", "text": "Go?", "style": 0})
        waiting, refused = 1024, 76
        s.process.stdin.write("".join(json.dumps(
            {"jsonrpc": "2.0", "id": n, "method": "GetVersion"}) + "\n"
            for n in range(waiting + refused)))
        self.answer(id, 1)
        for n in range(waiting, waiting + refused):
            self.assertEqual(s.receive(), {"jsonrpc": "2.0", "id": n, "error": {
                "code": -32000, "message": "too many requests waiting: the request was not taken"}})
        self.assertEqual(s.receive(), result("box", "1"))
        for n in range(waiting):
            self.assertEqual(s.receive(), result(n, "0.0.1"))
        self.assertEqual(s.close(), 0)

    def test_the_example_client_answers_the_example_script(self):
        shutil.copy(os.path.join(EXAMPLES, "questions.wccj"), self.folder)
        done = subprocess.run([sys.executable, os.path.join(EXAMPLES, "host_client.py"),
                               "--tandrel", TANDREL, "questions.wccj", "7", "Ana"],
                              cwd=self.folder, capture_output=True, text=True, timeout=60,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines(), [
            "[Question] Do you like the rain?",
            "  answer: 7",
            "[Answer] No rain, then.",
            "[Name] What is your name?",
            "  answer: Ana",
            "[window 1] create",
            "[window 1] show",
            "[window 1] caption: Hello",
            "[window 1] print: Goodbye, Ana!",
            "done",
        ])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tandrel", required=True)
    args, rest = parser.parse_known_args()
    TANDREL = os.path.abspath(args.tandrel)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)
