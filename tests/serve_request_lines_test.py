#!/usr/bin/env python3
"""`tandrel serve` takes request lines up to its default limit of 64 MiB, refuses a longer one
with the invalid-request error and goes on with the next line, and reads past an oversized
line without holding it in memory.

usage: serve_request_lines_test.py TANDREL
"""
import itertools
import json
import os
import subprocess
import sys
import threading
import unittest

TANDREL = None
DEFAULT_LIMIT = 64 * 1024 * 1024
CHUNK = 1024 * 1024


def request(id, length=None):
    """A GetVersion request line of `length` bytes (spaces before its closing brace)."""
    line = '{"jsonrpc":"2.0","id":%d,"method":"GetVersion"' % id
    return (line + " " * ((length or 0) - len(line) - 1) + "}").encode()


def spaces_line(length):
    """Chunks of a line of `length` bytes: an object whose spaces are its whole body."""
    yield b"{"
    left = length - 2
    while left > 0:
        yield b" " * min(CHUNK, left)
        left -= CHUNK
    yield b"}\n"


def serve(args, chunks):
    """The response lines of `tandrel serve ARGS` fed `chunks`, and its peak memory in bytes."""
    server = subprocess.Popen([TANDREL, "serve", *args], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def feed():
        for chunk in chunks:
            server.stdin.write(chunk)
        server.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    out = server.stdout.read()
    feeder.join()
    _, status, usage = os.wait4(server.pid, 0)
    server.returncode = os.waitstatus_to_exitcode(status)
    return [json.loads(line) for line in out.decode().splitlines()], usage.ru_maxrss * 1024


def refused():
    return {"jsonrpc": "2.0", "id": None,
            "error": {"code": -32600,
                      "message": "request line longer than %d bytes" % DEFAULT_LIMIT}}


def answered(id):
    return {"jsonrpc": "2.0", "id": id, "result": "0.0.1"}


class RequestLineLimit(unittest.TestCase):
    def test_default_limit_at_the_limit_and_one_past(self):
        lines = [request(1, DEFAULT_LIMIT), b"\n", request(2, DEFAULT_LIMIT + 1), b"\n",
                 request(3), b"\n"]
        responses, _ = serve([], lines)
        self.assertEqual(responses, [answered(1), refused(), answered(3)])

    def test_an_oversized_line_is_read_past_in_bounded_memory(self):
        _, baseline = serve(["--max-request-bytes", "1000"], [request(1), b"\n"])
        huge = 256 * CHUNK
        # A generator, so that the test itself does not hold the line either.
        responses, peak = serve(["--max-request-bytes", "1000"],
                                itertools.chain(spaces_line(huge), [request(2), b"\n"]))
        self.assertEqual(responses[1], answered(2))
        self.assertEqual(responses[0]["error"]["code"], -32600)
        self.assertLess(peak - baseline, 16 * CHUNK, "a 256 MiB line raised the peak memory")


if __name__ == "__main__":
    TANDREL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
