#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzers (fuzz/corpus/<harness>/) from the test fixtures.

Expressions come from the Eval2/FormatEval/EvalEQ/Resolve requests of the fixtures and from the
right-hand sides of compiled script lines; exec seeds are the compiled scripts (lines split at
LF; database seeds those that call the Database or Recordset library), precompiler and check
seed the source scripts, json seeds the request lines, plan seeds the
expressions followed by values of the plan fuzzer's variables, prepared seeds the choices its
program builder reads (fixed pseudo-random bytes: every byte is a choice, so any bytes make a
program). At most LIMIT files per harness, smallest first.
"""
import hashlib
import json
import pathlib
import random
import struct

LIMIT = 80
ROOT = pathlib.Path(__file__).resolve().parent.parent
FIXTURES = ROOT / "tests" / "fixtures"
CORPUS = ROOT / "fuzz" / "corpus"


def fixture_files(pattern):
    """The fixture files matching `pattern` (a fixture may hold a folder named like a script)."""
    return (path for path in FIXTURES.rglob(pattern) if path.is_file())


def cp1252(text):
    return text.encode("cp1252", errors="replace")


def requests(methods):
    for path in fixture_files("requests.jsonl"):
        # Some fixtures send lines that are not UTF-8 or not JSON on purpose: no seeds there.
        for line in path.read_bytes().splitlines():
            try:
                request = json.loads(line.decode("utf-8"))
            except (UnicodeDecodeError, json.JSONDecodeError):
                continue
            if not isinstance(request, dict):
                continue
            params = request.get("params") or []
            if request.get("method") in methods and params and isinstance(params[0], str):
                yield params[0]


def compiled_lines():
    for path in fixture_files("*.wj"):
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


# Values of a%, b%, c%, d, t$ for the plan fuzzer's two passes: small, negative, zero, near
# the 32-bit and 15-digit limits, and texts that are not whole numbers in the number form.
PLAN_VALUES = [
    [b"5", b"-3", b"0", b"7", b'"x"', b"-5", b"3"],
    [b"1", b"2", b"3", b"4", b'"ab"', b"-1", b"", b"", b"", b"12"],
    [b"2147483648", b"-999999999999999", b"999999999999999", b"-0", b'""', b"1.5", b"007"],
    [b"1e3", b" 4", b"-2", b"12", b"ab", b"3", b"-3", b"0", b"-0", b'"y"'],
]
# Expressions of the plans' kinds that the fixtures may not hold.
PLAN_EXPRESSIONS = [b"a%+(0-(b%))*2", b"(a%|3)==2", b"2*(3+(a%-1))", b"a%-b%", b"(b%)*(b%)+d",
                    b"-c%", b"t$ & a% & \"x\"", b"t$ & t$", b"a%++"]


def plan_inputs():
    for i, expression in enumerate([*PLAN_EXPRESSIONS, *expressions()]):
        yield b"\n".join([expression, *PLAN_VALUES[i % len(PLAN_VALUES)]])


# Choices for the prepared fuzzer's program builder: a fixed sequence of pseudo-random byte
# strings of growing length (short ones make a few lines, long ones nested blocks), and the
# empty choice (every choice 0: the starting lines and one two-decimal assignment).
PREPARED_SEED = 24
PREPARED_SEEDS = 60


def prepared_inputs():
    rng = random.Random(PREPARED_SEED)
    yield bytes(1)
    for i in range(PREPARED_SEEDS):
        yield bytes(rng.randrange(256) for _ in range(8 + 8 * i))


def request_lines():
    for path in fixture_files("requests.jsonl"):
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
    compiled = [p.read_bytes().replace(b"\r\n", b"\n") for p in fixture_files("*.wj")]
    write("exec", compiled)
    write("database", (c for c in compiled if b"Database." in c or b"Recordset." in c))
    write("precompiler", (p.read_bytes() for p in fixture_files("*.wccj")))
    write("check", (p.read_bytes() for p in fixture_files("*.wccj")))
    write("json", request_lines())
    write("plan", plan_inputs())
    write("prepared", prepared_inputs())


if __name__ == "__main__":
    main()
