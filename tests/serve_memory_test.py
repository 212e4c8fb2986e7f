#!/usr/bin/env python3
"""The memory of `tandrel serve` stays bounded whatever the client sends: requests pipelined
while a long method runs wait in a bounded queue (the server stops reading while it is full),
the largest line it takes peaks at a small multiple of its bytes, a line of more JSON values
than the limit is refused, and a line there is not memory enough for is answered with an
error while the server goes on. The servers run under a bound on their address space, as
`prlimit --as` sets it; the peaks are read from /proc before the server ends.

usage: serve_memory_test.py TANDREL
"""
import itertools
import json
import os
import resource
import subprocess
import sys
import threading
import unittest

TANDREL = None
MIB = 1024 * 1024
WAIT_SECONDS = 120
MAX_LINE = 64 * MIB
MAX_VALUES = 1 << 20
# A sanitizer build reserves terabytes of address space, so a bound on it cannot be tested.
SANITIZED = os.environ.get("TANDREL_SANITIZED") == "1"
ENDLESS = ["i% << 0", "while\u20391\u203a (-1)", "i%++", "loop\u20391\u203a"]


def request(id, method, params, **members):
    return (json.dumps(dict({"jsonrpc": "2.0", "id": id, "method": method, "params": params},
                            **members)) + "\n").encode()


def text_request(id, length):
    """A Tipo request line of about `length` bytes, nearly all of them one text."""
    return b'{"jsonrpc":"2.0","id":%d,"method":"Tipo","params":["%s"]}\n' % (id, b"a" * length)


def list_request(id, length, values, by_name=False):
    """A SplitFile request line of exactly `length` bytes before its line feed, holding exactly
    `values` JSON values, nearly all of them the texts of its list (the file does not exist,
    so the list comes back as it went), with its parameters by position or by name. Made in
    chunks, so that the test holds no more of it than the server's answer."""
    head = b'{"jsonrpc":"2.0","id":%d,"method":"SplitFile","params":' % id + (
        b'{"file":"missing.wj","matriz":[' if by_name else b'["missing.wj",[')
    tail = b']}}\n' if by_name else b']]}\n'
    texts = values - 7  # the request, "2.0", the id, the method, params, the file, the list
    # Every text is `each` characters in double quotes, with a comma after all but the last.
    room = length - len(head) - (len(tail) - 1) - (texts * 3 - 1)
    each, longer = divmod(room, texts)
    yield head
    batch = []
    for k in range(texts):
        batch.append(b'"' + b"a" * (each + (k < longer)) + b'"')
        if len(batch) == 4096 or k == texts - 1:
            yield b",".join(batch) + (b"," if k < texts - 1 else b"")
            batch = []
    yield tail


class Server:
    """`tandrel serve` under an address-space bound, fed from a thread while it is read."""

    def __init__(self, test, address_space):
        if SANITIZED:
            test.skipTest("a sanitizer build reserves more address space than the bound")

        def bound():
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

        self.process = subprocess.Popen([TANDREL, "serve"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        preexec_fn=bound)
        self.feeder = None
        test.addCleanup(self.stop)

    def feed(self, chunks):
        def write():
            try:
                for chunk in chunks:
                    self.process.stdin.write(chunk)
                self.process.stdin.flush()
            except BrokenPipeError:
                pass

        self.feeder = threading.Thread(target=write)
        self.feeder.start()

    def receive(self):
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError("the server ended, status %s" % self.process.wait(WAIT_SECONDS))
        return json.loads(line)

    def peak_bytes(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        raise AssertionError("no VmHWM")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except BrokenPipeError:
                pass
        if self.feeder:
            self.feeder.join(WAIT_SECONDS)

    def close(self):
        if self.feeder:
            self.feeder.join(WAIT_SECONDS)
        self.process.stdin.close()
        status = self.process.wait(WAIT_SECONDS)
        self.process.stdout.close()
        return status


class ServeMemory(unittest.TestCase):
    def baseline(self):
        server = Server(self, 1024 * MIB)
        server.feed([request(1, "GetVersion", [])])
        server.receive()
        peak = server.peak_bytes()
        server.close()
        return peak

    def test_a_backlog_waits_in_bounded_memory(self):
        # 24 lines of 32 MiB (768 MiB) pipelined behind a run of two seconds, with room for
        # far less: the server reads on only as the waiting lines are answered.
        baseline = self.baseline()
        lines, length = 24, 32 * MIB
        server = Server(self, 640 * MIB)
        server.feed(itertools.chain([request(0, "Exec", [ENDLESS], limits={"timeout": 2})],
                                    (text_request(n, length) for n in range(1, lines + 1))))
        self.assertEqual(server.receive()["error"]["code"], 1)
        for n in range(1, lines + 1):
            self.assertEqual(server.receive(), {"jsonrpc": "2.0", "id": n, "result": 99})
        peak = server.peak_bytes() - baseline
        self.assertEqual(server.close(), 0)
        # What waits (64 MiB and one line more), the line being read, and the one answered.
        self.assertLess(peak, 64 * MIB + 8 * length, "%d MiB" % (peak // MIB))

    def test_the_largest_line_peaks_at_a_small_multiple_of_its_bytes(self):
        # The longest line taken, with the most values taken, every one of them answered back.
        baseline = self.baseline()
        for by_name in (False, True):
            with self.subTest(by_name=by_name):
                server = Server(self, 1536 * MIB)
                server.feed(list_request(1, MAX_LINE, MAX_VALUES, by_name))
                response = server.receive()
                self.assertEqual(len(response["result"]["matriz"]), MAX_VALUES - 7)
                peak = server.peak_bytes() - baseline
                self.assertEqual(server.close(), 0)
                self.assertLess(peak / MAX_LINE, 8, "peak memory per byte of the line")

    def test_a_line_of_more_values_than_the_limit_is_refused(self):
        server = Server(self, 1024 * MIB)
        length = 4 * MAX_VALUES
        server.feed([b"".join(list_request(1, length, MAX_VALUES)),
                     b"".join(list_request(2, length, MAX_VALUES + 1))])
        self.assertEqual(len(server.receive()["result"]["matriz"]), MAX_VALUES - 7)
        self.assertEqual(server.receive(), {
            "jsonrpc": "2.0", "id": None,
            "error": {"code": -32600, "message": "request line of more than %d values" %
                      MAX_VALUES}})
        self.assertEqual(server.close(), 0)

    def test_a_line_without_memory_enough_is_answered_and_the_server_goes_on(self):
        # Room for the server and small requests, not for a line of 60 MiB.
        server = Server(self, self.baseline_size() + 48 * MIB)
        server.feed([text_request(1, 60 * MIB), request(2, "GetVersion", [])])
        self.assertEqual(server.receive()["error"]["code"], -32603)
        self.assertEqual(server.receive(), {"jsonrpc": "2.0", "id": 2, "result": "0.0.1"})
        self.assertEqual(server.close(), 0)

    def baseline_size(self):
        """The address space that an idle server takes, with a request answered."""
        server = Server(self, 4096 * MIB)
        server.feed([request(1, "GetVersion", [])])
        server.receive()
        with open("/proc/%d/status" % server.process.pid) as f:
            size = next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmPeak:"))
        server.close()
        return size


if __name__ == "__main__":
    TANDREL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
