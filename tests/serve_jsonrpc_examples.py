#!/usr/bin/env python3
"""`tandrel serve` answers the published examples of JSON-RPC 2.0 as the protocol answers
them: calls by position and by name, notifications, the errors, and batches. The examples' own
methods (subtract, sum, ...) are replaced by engine methods; the error messages are the
server's own, the codes and the shape of each answer the protocol's.

usage: serve_jsonrpc_examples.py TANDREL
"""
import json
import os
import subprocess
import sys
import unittest

TANDREL = None
WAIT_SECONDS = 20


def error(id, code):
    return {"jsonrpc": "2.0", "id": id, "error": {"code": code}}


def result(id, value):
    return {"jsonrpc": "2.0", "id": id, "result": value}


# (example, request line, the responses expected: one message, a list for a batch's array, or
# None for nothing at all).
EXAMPLES = [
    ("call with positional parameters",
     '{"jsonrpc": "2.0", "method": "InStr2", "params": ["abc", "b"], "id": 1}', result(1, -1)),
    ("call with named parameters",
     '{"jsonrpc": "2.0", "method": "InStr2", "params": {"String1": "abc", "String2": "x"}, '
     '"id": 3}', result(3, 0)),
    ("named parameters in another order",
     '{"jsonrpc": "2.0", "method": "InStr2", "params": {"String2": "x", "String1": "abc"}, '
     '"id": 4}', result(4, 0)),
    ("a notification", '{"jsonrpc": "2.0", "method": "add_var", "params": ["n%", "5"]}', None),
    ("a notification of no method", '{"jsonrpc": "2.0", "method": "foobar"}', None),
    ("call of a method that does not exist",
     '{"jsonrpc": "2.0", "method": "foobar", "id": "1"}', error("1", -32601)),
    ("call with invalid JSON",
     '{"jsonrpc": "2.0", "method": "foobar, "params": "bar", "baz]', error(None, -32700)),
    ("call with an invalid request object",
     '{"jsonrpc": "2.0", "method": 1, "params": "bar"}', error(None, -32600)),
    ("batch call with invalid JSON",
     '[{"jsonrpc": "2.0", "method": "Tipo", "params": ["a$"], "id": "1"},'
     '{"jsonrpc": "2.0", "method"]', error(None, -32700)),
    ("call with an empty array", '[]', error(None, -32600)),
    ("call with an invalid batch, but not empty", '[1]', [error(None, -32600)]),
    ("call with an invalid batch", '[1,2,3]', [error(None, -32600)] * 3),
    ("batch call",
     '[{"jsonrpc": "2.0", "method": "Tipo", "params": ["a$"], "id": "1"},'
     '{"jsonrpc": "2.0", "method": "add_var", "params": ["m%", "7"]},'
     '{"jsonrpc": "2.0", "method": "Tipo", "params": ["a%"], "id": "2"},'
     '{"foo": "boo"},'
     '{"jsonrpc": "2.0", "method": "foo.get", "params": {"name": "myself"}, "id": "5"},'
     '{"jsonrpc": "2.0", "method": "get_var", "params": ["m%"], "id": "9"}]',
     [result("1", 1), result("2", 2), error(None, -32600), error("5", -32601),
      result("9", "7")]),
    ("batch call of only notifications",
     '[{"jsonrpc": "2.0", "method": "add_var", "params": ["k%", "1"]},'
     '{"jsonrpc": "2.0", "method": "add_var", "params": ["k%", "2"]}]', None),
    ("the notifications of the batch ran",
     '{"jsonrpc": "2.0", "method": "get_var", "params": {"nome": "k%"}, "id": 10}',
     result(10, "2")),
]


def without_messages(response):
    """The response without its error message, which JSON-RPC 2.0 leaves to the server."""
    if isinstance(response, list):
        return [without_messages(r) for r in response]
    if "error" in response:
        response = dict(response, error={"code": response["error"]["code"]})
    return response


class ProtocolExamples(unittest.TestCase):
    def test_each_example_is_answered_as_the_protocol_shows(self):
        server = subprocess.Popen([TANDREL, "serve"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            for n, (example, request, expected) in enumerate(EXAMPLES):
                # A request after each example shows what the example was answered with, and
                # that it was answered with nothing at all where that is expected.
                marker = "after-%d" % n
                server.stdin.write(request + "\n" + json.dumps(
                    {"jsonrpc": "2.0", "id": marker, "method": "GetVersion"}) + "\n")
                server.stdin.flush()
                got = []
                while True:
                    line = server.stdout.readline()
                    self.assertTrue(line, "the server closed its output at " + example)
                    message = json.loads(line)
                    if isinstance(message, dict) and message.get("id") == marker:
                        break
                    got.append(without_messages(message))
                self.assertEqual(got, [] if expected is None else [expected], example)
        finally:
            server.stdin.close()
            server.wait(timeout=WAIT_SECONDS)
            server.stdout.close()


if __name__ == "__main__":
    TANDREL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
