#!/usr/bin/env python3
"""The framing and the envelope of `tandrel lsp` and `tandrel dap`: each case sends raw bytes
and checks the messages that come back, so that a malformed message is answered, never fatal.

  editor_servers_framing.py --tandrel build/tandrel
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

LIMIT = 200  # --max-message-bytes of the servers under test
HEADER_LIMIT = 1024  # the longest header line, in bytes before its line feed


def frame(body):
    data = body if isinstance(body, bytes) else json.dumps(body).encode()
    return b"Content-Length: %d\r\n\r\n" % len(data) + data


def padded_to(length, message):
    """`message` as JSON of exactly `length` bytes (spaces before its closing brace)."""
    data = json.dumps(message).encode()
    return data[:-1] + b" " * (length - len(data)) + b"}"


def read_messages(data):
    messages = []
    while data:
        header, _, rest = data.partition(b"\r\n\r\n")
        length = int(header.split(b":")[1])
        messages.append(json.loads(rest[:length]))
        data = rest[length:]
    return messages


def lsp(method, id=None, params=None):
    message = {"jsonrpc": "2.0", "method": method}
    if id is not None:
        message["id"] = id
    if params is not None:
        message["params"] = params
    return message


INIT = frame(lsp("initialize", 1, {}))
SHUTDOWN_EXIT = frame(lsp("shutdown", 99)) + frame(lsp("exit"))

# (title, bytes sent, expected [(id, result key or error code)], exit status)
LSP_CASES = [
    ("a request before initialize is refused",
     frame(lsp("textDocument/hover", 2, {})) + INIT + SHUTDOWN_EXIT,
     [(2, -32002), (1, "capabilities"), (99, "result")], 0),
    ("a body at the limit is taken, one byte more is read past and refused",
     INIT + frame(padded_to(LIMIT, lsp("shutdown", 2))) +
     frame(padded_to(LIMIT + 1, lsp("shutdown", 3))) + frame(lsp("exit")),
     [(1, "capabilities"), (2, "result"), (None, -32600)], 0),
    ("a body that is no JSON is a parse error",
     INIT + frame(b"{not json") + SHUTDOWN_EXIT,
     [(1, "capabilities"), (None, -32700), (99, "result")], 0),
    ("a header without Content-Length is refused and the next message read",
     INIT + b"Content-Type: x\r\n\r\n" + SHUTDOWN_EXIT,
     [(1, "capabilities"), (None, -32600), (99, "result")], 0),
    ("a header line at the header limit is taken (1024 bytes before its line feed)",
     INIT + b"X-" + b"a" * (HEADER_LIMIT - 3) + b"\r\n" + frame(lsp("shutdown", 2)) +
     frame(lsp("exit")),
     [(1, "capabilities"), (2, "result")], 0),
    ("a header line one byte longer is refused, its message read past",
     INIT + b"X-" + b"a" * (HEADER_LIMIT - 2) + b"\r\n" + frame(lsp("shutdown", 2)) +
     SHUTDOWN_EXIT,
     [(1, "capabilities"), (None, -32600), (99, "result")], 0),
    ("a message that is no request is refused",
     INIT + frame({"jsonrpc": "2.0", "id": 5}) + frame([1, 2]) + SHUTDOWN_EXIT,
     [(1, "capabilities"), (5, -32600), (None, -32600), (99, "result")], 0),
    ("parameters of the wrong shape are refused",
     INIT + frame(lsp("textDocument/didOpen", 6, {"textDocument": 3})) + SHUTDOWN_EXIT,
     [(1, "capabilities"), (6, -32602), (99, "result")], 0),
    ("exit without shutdown ends with status 1", INIT + frame(lsp("exit")),
     [(1, "capabilities")], 1),
    ("the end of the input ends the server with status 1", INIT, [(1, "capabilities")], 1),
]


def dap(command, seq, arguments=None):
    message = {"seq": seq, "type": "request", "command": command}
    if arguments is not None:
        message["arguments"] = arguments
    return message


REFUSED = "refused.wccj"  # written by the test: a block never closed
DISCONNECT = frame(dap("disconnect", 99))

# (title, bytes sent, expected [(command or event, success or output text part)])
DAP_CASES = [
    ("a message that is no request is refused",
     frame({"seq": 1, "type": "event"}) + frame([1]) + DISCONNECT,
     [("", False), ("", False), ("disconnect", True)]),
    ("an unknown command is refused", frame(dap("flyAway", 1)) + DISCONNECT,
     [("flyAway", False), ("disconnect", True)]),
    ("a body past the limit is read past and reported",
     frame(padded_to(LIMIT + 1, dap("threads", 1))) + frame(padded_to(LIMIT, dap("threads", 2))) +
     DISCONNECT,
     [("output", "message longer than 200 bytes"), ("threads", True), ("disconnect", True)]),
    ("a second launch is refused",
     frame(dap("launch", 1, {"program": "ok.wccj"})) + frame(dap("launch", 2, {"program": "ok.wccj"})) +
     DISCONNECT,
     [("launch", True), ("initialized", None), ("launch", False), ("disconnect", True)]),
    ("arguments of the wrong shape are refused", frame(dap("launch", 1, {"program": 5})) + DISCONNECT,
     [("launch", False), ("disconnect", True)]),
    ("a script the precompiler refuses is not launched, its refusal told",
     frame(dap("launch", 1, {"program": REFUSED})) + DISCONNECT,
     [("output", "error box [TandrelDLL] Inconsist"), ("launch", False),
      ("output", REFUSED + ":1: Inconsist"), ("disconnect", True)]),
]


def dap_summary(message):
    if message.get("type") == "event" and message.get("event") == "output":
        return ("output", message["body"]["output"])
    if message.get("type") == "event":
        return (message["event"], None)
    return (message.get("command", ""), message.get("success"))


def run_dap_case(tandrel, sent, folder):
    done = subprocess.run([tandrel, "dap", "--max-message-bytes", str(LIMIT)], input=sent,
                          capture_output=True, timeout=60, cwd=folder)
    return [dap_summary(m) for m in read_messages(done.stdout)]


def dap_matches(got, expected):
    if len(got) != len(expected):
        return False
    for (name, value), (want_name, want_value) in zip(got, expected):
        if name != want_name:
            return False
        if isinstance(want_value, str) and want_value not in value:
            return False
        if not isinstance(want_value, str) and value != want_value:
            return False
    return True


def answer_of(message):
    if "error" in message:
        return (message.get("id"), message["error"]["code"])
    return (message.get("id"), "capabilities" if "capabilities" in (message.get("result") or {})
            else "result")


def run_lsp_case(tandrel, sent):
    # Oversized messages come out as framing errors: their code is InvalidRequest.
    done = subprocess.run([tandrel, "lsp", "--max-message-bytes", str(LIMIT)], input=sent,
                          capture_output=True, timeout=60)
    answers = [answer_of(m) for m in read_messages(done.stdout) if "method" not in m]
    return answers, done.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tandrel", required=True)
    args = parser.parse_args()
    wrong = 0
    for title, sent, expected, status in LSP_CASES:
        answers, code = run_lsp_case(args.tandrel, sent)
        ok = answers == expected and code == status
        wrong += not ok
        print(("ok   " if ok else "FAIL ") + "lsp: " + title +
              ("" if ok else ": got %s, status %d" % (answers, code)))
    with tempfile.TemporaryDirectory(prefix="tandrel-dap-") as folder:
        with open(os.path.join(folder, REFUSED), "wb") as f:
            f.write(b"if (1 == 1)\r\n")
        with open(os.path.join(folder, "ok.wccj"), "wb") as f:
            f.write(b"x = 1\r\n")
        for title, sent, expected in DAP_CASES:
            got = run_dap_case(args.tandrel, sent, folder)
            ok = dap_matches(got, expected)
            wrong += not ok
            print(("ok   " if ok else "FAIL ") + "dap: " + title + ("" if ok else ": got %s" % got))
    print("%d right, %d wrong" % (len(LSP_CASES) + len(DAP_CASES) - wrong, wrong))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
