#!/usr/bin/env python3
"""Checks the method list that `tandrel serve` answers to rpc.discover against the methods it
dispatches, the engine's public interface (include/tandrel/engine.h) and the host protocol
document (docs/host-protocol.md).

- The document is an OpenRPC document whose methods are exactly the interface's methods, in
  the interface's order, followed by the protocol's own helpers, and each is described in
  docs/host-protocol.md.
- Every listed parameter has the interface's name, and the listed counts are the ones the
  dispatcher enforces: one parameter too many, and one too few where some are required, are
  refused with invalid params (-32602) before the method runs; an unlisted name is not found.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

PROTOCOL_HELPERS = ["tandrel/compileLine", "rpc.discover"]
# C++ spells these interface parameter names differently ("char" is a keyword there).
CPP_NAMES = {"ch": "char", "funcaow": "funçãow"}


def interface(header):
    """(method name, [parameter names]) of MainT's interface methods, in order."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    block = text[text.rindex("\n", 0, text.index("void add_var(")):text.index("Host control, not one of the interface methods")]
    methods = []
    for m in re.finditer(r"^\s+[\w:<>]+\s+(\w+)\(([^)]*)\)", block, re.M):
        params = [CPP_NAMES.get(n, n) for n in re.findall(r"(\w+)\s*(?:=[^,]*)?(?:,|$)", m.group(2))]
        methods.append((m.group(1), params))
    return methods


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tandrel", required=True)
    parser.add_argument("--repo", required=True)
    args = parser.parse_args()
    args.tandrel = os.path.abspath(args.tandrel)
    problems = []

    with tempfile.TemporaryDirectory(prefix="tandrel-discover-") as work:
        env = dict(os.environ, TANDREL_UI="headless", TANDREL_UI_LOG=os.path.join(work, "ui.log"))
        discover = json.dumps({"jsonrpc": "2.0", "id": 0, "method": "rpc.discover"}) + "\n"
        document = json.loads(subprocess.run([args.tandrel, "serve"], input=discover, capture_output=True,
                                             text=True, env=env, cwd=work).stdout)["result"]
        listed = document["methods"]
        if document.get("openrpc", "").split(".")[0] != "1" or "info" not in document:
            problems.append("not an OpenRPC 1.x document")

        expected = interface(os.path.join(args.repo, "include/tandrel/engine.h"))
        names = [m["name"] for m in listed]
        if names != [n for n, _ in expected] + PROTOCOL_HELPERS:
            problems.append("listed methods %s differ from the interface %s + helpers"
                            % (names, [n for n, _ in expected]))
        for (name, params), method in zip(expected, listed):
            got = [p["name"] for p in method["params"]]
            if got != params:
                problems.append("%s: parameters %s, the interface has %s" % (name, got, params))

        with open(os.path.join(args.repo, "docs/host-protocol.md"), encoding="utf-8") as f:
            protocol = f.read()
        for name in names:
            if "**`%s`**" % name not in protocol:
                problems.append("%s is not described in docs/host-protocol.md" % name)

        # Requests the dispatcher must refuse before running anything.
        requests = []
        for method in listed:
            count = len(method["params"])
            required = sum(1 for p in method["params"] if p["required"])
            requests.append((method["name"], [None] * (count + 1)))
            if required:
                requests.append((method["name"], [None] * (required - 1)))
        requests.append(("NoSuchMethod", []))
        lines = "".join(json.dumps({"jsonrpc": "2.0", "id": i, "method": m, "params": p}) + "\n"
                        for i, (m, p) in enumerate(requests))
        answers = subprocess.run([args.tandrel, "serve"], input=lines, capture_output=True,
                                 text=True, env=env, cwd=work).stdout.splitlines()
        for (method, params), answer in zip(requests, answers):
            code = json.loads(answer).get("error", {}).get("code")
            want = -32601 if method == "NoSuchMethod" else -32602
            if code != want:
                problems.append("%s with %d parameters answered %s, expected error %d"
                                % (method, len(params), answer, want))
        if len(answers) != len(requests):
            problems.append("%d answers to %d requests" % (len(answers), len(requests)))

    for p in problems:
        print(p)
    print("%d methods listed, %d problems" % (len(listed), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
