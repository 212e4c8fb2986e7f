#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzers (fuzz/corpus/<harness>/) from the test fixtures.

Expressions come from the Eval2/FormatEval/EvalEQ/Resolve requests of the fixtures and from the
right-hand sides of compiled script lines; exec seeds are the compiled scripts (lines split at
LF), precompiler seeds the source scripts, json seeds the request lines. At most LIMIT files
per harness, smallest first.
"""
import hashlib
import json
import pathlib
import struct

LIMIT = 80
ROOT = pathlib.Path(__file__).resolve().parent.parent
FIXTURES = ROOT / "tests" / "fixtures"
CORPUS = ROOT / "fuzz" / "corpus"


def cp1252(text):
    return text.encode("cp1252", errors="replace")


def requests(methods):
    for path in FIXTURES.rglob("requests.jsonl"):
        for line in path.read_text(encoding="utf-8").splitlines():
            try:
                request = json.loads(line)
            except json.JSONDecodeError:
                continue
            if not isinstance(request, dict):
                continue
            params = request.get("params") or []
            if request.get("method") in methods and params and isinstance(params[0], str):
                yield params[0]


def compiled_lines():
    for path in FIXTURES.rglob("*.wj"):
        for line in path.read_bytes().split(b"\r\n"):
            yield line


def expressions():
    for text in requests({"Eval2", "FormatEval", "EvalEQ", "Resolve"}):
        yield cp1252(text)
    for line in compiled_lines():
        for operator in (b" << ", b"~"):
            if operator in line:
                yield line.split(operator, 1)[1].strip()
        if line.startswith((b"if\x8b", b"while\x8b")) and b"\x9b" in line:
            yield line.split(b"\x9b", 1)[1].strip()


def text_utils():
    finds = [b"\xe6,\xd8", b"a$", b"\"", b",", b"x"]
    for i, line in enumerate(compiled_lines()):
        if line:
            yield struct.pack("<hh", i % 3, i % 4 - 1) + line + b"\0" + finds[i % 5] + b"\0" + b"yy"


def request_lines():
    for path in FIXTURES.rglob("requests.jsonl"):
        yield from path.read_bytes().splitlines()


def write(harness, seeds):
    folder = CORPUS / harness
    folder.mkdir(parents=True, exist_ok=True)
    unique = sorted({s for s in seeds if s and len(s) < 4096}, key=lambda s: (len(s), s))
    step = max(1, len(unique) // LIMIT)
    for seed in unique[::step][:LIMIT]:
        (folder / hashlib.sha1(seed).hexdigest()[:16]).write_bytes(seed)


def main():
    write("eval", expressions())
    write("formula", expressions())
    write("text_utils", text_utils())
    write("exec", (p.read_bytes().replace(b"\r\n", b"\n") for p in FIXTURES.rglob("*.wj")))
    write("precompiler", (p.read_bytes() for p in FIXTURES.rglob("*.wccj")))
    write("json", request_lines())


if __name__ == "__main__":
    main()
