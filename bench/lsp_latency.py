#!/usr/bin/env python3
"""Times `tandrel lsp` on a long script: the wait from a keystroke (one incremental change)
to its diagnostics, and the answer to a hover and a completion meanwhile, at doubling sizes
up to 32,767 lines (the most a script may have).

    bench/lsp_latency.py [--runs N] [--tandrel PATH]
"""
import argparse
import json
import statistics
import subprocess
import time

import harness

SIZES = [4096, 8192, 16384, 32000, 32767]
# The server checks a document this long after its last change (kCheckDelay).
CHECK_DELAY = 0.150


def script(lines):
    """A script of `lines` lines, each compiled to one line (the compiled script has the same
    limit): declarations, loops, library calls and assignments."""
    body = ["declare total%, name$, count%", "constant LIMIT=10", "main >> Form"]
    while len(body) < lines - 1:
        n = len(body)
        body += ["count = %d" % n, "while (count < LIMIT)", "  count++",
                 "  total = total + count",
                 "  name = String.left(\"abcdef\", 3) & Numeric.toString(total)", "loop"]
    return "\n".join(body[:lines - 1] + ["System.messagebox(total)"]) + "\n"


class Server:
    def __init__(self, tandrel):
        self.process = subprocess.Popen([tandrel, "lsp"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self.next_id = 0

    def send(self, message):
        data = json.dumps(dict(message, jsonrpc="2.0")).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(data) + data)
        self.process.stdin.flush()

    def receive(self):
        header = b""
        while not header.endswith(b"\r\n\r\n"):
            header += self.process.stdout.read(1)
        return json.loads(self.process.stdout.read(int(header.split(b":")[1])))

    def request(self, method, params):
        self.next_id += 1
        self.send({"id": self.next_id, "method": method, "params": params})
        while True:
            message = self.receive()
            if message.get("id") == self.next_id:
                return message

    def diagnostics(self, version):
        while True:
            message = self.receive()
            if (message.get("method") == "textDocument/publishDiagnostics"
                    and message["params"].get("version") == version):
                return message

    def close(self):
        self.request("shutdown", None)
        self.send({"method": "exit"})
        self.process.wait(timeout=30)


def measure(tandrel, lines, runs):
    uri = "file:///bench/long.wccj"
    server = Server(tandrel)
    server.request("initialize", {"capabilities": {}})
    server.send({"method": "textDocument/didOpen", "params": {"textDocument": {
        "uri": uri, "languageId": "tandrel", "version": 0, "text": script(lines)}}})
    server.diagnostics(0)
    waits, hovers, completions = [], [], []
    for version in range(1, runs + 1):
        start = time.perf_counter()
        server.send({"method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": version},
            "contentChanges": [{"range": {"start": {"line": 4, "character": 2},
                                          "end": {"line": 4, "character": 2}}, "text": " "}]}})
        at = {"textDocument": {"uri": uri}, "position": {"line": lines - 1, "character": 3}}
        hover_start = time.perf_counter()
        server.request("textDocument/hover", at)
        hovers.append(time.perf_counter() - hover_start)
        completion_start = time.perf_counter()
        server.request("textDocument/completion", dict(at, position={"line": 4, "character": 1}))
        completions.append(time.perf_counter() - completion_start)
        server.diagnostics(version)
        waits.append(time.perf_counter() - start)
    server.close()
    return statistics.median(waits), statistics.median(hovers), statistics.median(completions)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="keystrokes per size (default 5)")
    parser.add_argument("--tandrel", help="the tandrel executable (default build-rel/tandrel)")
    args = parser.parse_args()
    tandrel = harness.tandrel_path(args.tandrel)
    print("| lines | keystroke to diagnostics (ms) | of which checking (ms) | hover (ms) | completion (ms) |")
    print("| --- | --- | --- | --- | --- |")
    for lines in SIZES:
        wait, hover, completion = measure(tandrel, lines, args.runs)
        print("| %d | %.0f | %.0f | %.1f | %.1f |" % (
            lines, wait * 1000, (wait - CHECK_DELAY) * 1000, hover * 1000, completion * 1000))


if __name__ == "__main__":
    main()
