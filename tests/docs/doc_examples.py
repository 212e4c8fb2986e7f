#!/usr/bin/env python3
"""Runs the examples of the Markdown documentation and compares them with what the text states.

The documents mark their examples with the info string of fenced code blocks:

  ```tandrel               a source script. When the next block is a result block (below),
                           the script is run or compiled and the result compared.
  ```tandrel file=PATH     the same, and the block must equal the repository file PATH
                           (a script in examples/, CR LF and Windows-1252 on disk).
  ```tandrel name=NAME     a helper file (an include file, for instance) written as NAME
                           beside the next script that is run.
  ```tandrel args=A,B      a script run with the command-line arguments A and B.
  ```tandrel enable=database
                           a script run with the Database and Recordset libraries on.
  ```shows                 what running the script before it shows, one line per event:
                             box [TITLE] TEXT               a message box (OK answered)
                             box [TITLE] TEXT {style S} → A  with style S, button A pressed
                             input [TITLE] PROMPT ← TEXT    an input box, TEXT typed
                             window N ACTION[: VALUE]       a script window action
                             failure: DESCRIPTION           a run-time failure ended the run
                             refused                        the precompiler refused the script
                           The answers after → and ← are given to the boxes in order. A line
                           break inside a box text is written ⏎.
  ```compiled              the compiled script the precompiler writes for the script before
                           it, line by line, followed by the lines of any boxes it showed.
  ```serve                 a conversation with `tandrel serve`: "→ REQUEST" lines are sent,
                           each answered by the "← RESPONSE" line after it (none for a
                           notification), followed by the boxes and window actions the
                           request showed, written as for shows. Helper files of
                           `tandrel name=NAME` blocks before it are in its directory.
  ```eval                  expressions, one per line: EXPRESSION ⇒ RESULT, where RESULT is
                           the value exactly as the engine holds it (a text keeps its double
                           quotes). Each is evaluated as the script line `x = EXPRESSION`
                           would evaluate it. Indented lines after a row are the boxes that
                           row shows; "⇒ failure: DESCRIPTION" is a run-time failure.

Any other block is prose to the test. Each example runs in a fresh temporary directory on the
headless backend, with the C locale.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

RESULT_KINDS = ("shows", "compiled")
# The info string given to a block whose closing fence is missing.
UNCLOSED = "(unclosed)"


def blocks_of(path):
    """Yields (line number, info string, text) for every fenced block of a Markdown file."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^(\s*)```(.*)$", lines[i])
        if not m:
            i += 1
            continue
        indent, info, start = len(m.group(1)), m.group(2).strip(), i + 1
        body = []
        i += 1
        while i < len(lines) and not re.match(r"^\s*```\s*$", lines[i]):
            body.append(lines[i][indent:] if lines[i][:indent].strip() == "" else lines[i])
            i += 1
        if i >= len(lines):
            info = UNCLOSED
        i += 1
        yield start, info, "\n".join(body)


def environment(work, answers=None):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.path.join(work, ".home"),
        "XDG_CONFIG_HOME": os.path.join(work, ".config"),
        "XDG_RUNTIME_DIR": os.path.join(work, ".runtime"),
        "LC_ALL": "C",
        "TANDREL_UI": "headless",
        "TANDREL_UI_LOG": os.path.join(work, ".ui.log"),
    }
    for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    if answers is not None:
        with open(os.path.join(work, ".answers"), "w", encoding="utf-8") as f:
            f.write("".join(a + "\n" for a in answers))
        env["TANDREL_UI_ANSWERS"] = os.path.join(work, ".answers")
    return env


def render_event(event):
    if event["event"] == "msgbox":
        line = "box [%s] %s" % (event["title"], event["text"].replace("\r\n", "⏎"))
        if event["style"] != 0 or event["answer"] != 1:
            line += " {style %d} → %d" % (event["style"], event["answer"])
        return line
    if event["event"] == "inputbox":
        return "input [%s] %s ← %s" % (event["title"], event["prompt"], event["answer"])
    line = "window %d %s" % (event["window"], event["action"])
    if "value" in event:
        value = event["value"]
        if isinstance(value, float) and value.is_integer():
            value = int(value)
        line += ": %s" % value
    return line


def read_events(work, start=0):
    """The events logged from byte `start` of the UI log on (the log stays open in serve)."""
    log = os.path.join(work, ".ui.log")
    if not os.path.exists(log):
        return []
    with open(log, "rb") as f:
        f.seek(start)
        return [render_event(json.loads(l)) for l in f.read().decode("utf-8").splitlines() if l.strip()]


def answers_of(expected_lines):
    answers = []
    for line in expected_lines:
        if line.startswith("box ["):
            m = re.search(r" → (\d+)$", line)
            answers.append(m.group(1) if m else "")
        elif line.startswith("input ["):
            answers.append(line.rsplit(" ← ", 1)[1] if " ← " in line else "")
    return answers


FAILURE_REPORT = re.compile(r"^(?:tandrel|[^\s:]+\.wccj(?::\d+)?): (?!warning: )(.*)$")


def write_script(path, text):
    with open(path, "wb") as f:
        f.write((text + "\n").replace("\n", "\r\n").encode("cp1252"))


def failure_line(stderr):
    """The description of the failure report FILE:LINE: DESCRIPTION (the statement follows on
    an indented line), or of "tandrel: DESCRIPTION" when no file is known."""
    reports = [m.group(1) for m in map(FAILURE_REPORT.match, stderr.splitlines()) if m]
    return "failure: " + (reports[-1] if reports else stderr.strip())


def run_script(tandrel, script, helpers, kind, expected_lines, script_args=(), enable=None):
    with tempfile.TemporaryDirectory(prefix="tandrel-doc-") as work:
        for name, text in helpers:
            write_script(os.path.join(work, name), text)
        write_script(os.path.join(work, "script.wccj"), script)
        env = environment(work, answers_of(expected_lines))
        args = (["run", "script.wccj", *script_args] if kind == "shows"
                else ["compile", "script.wccj", "-o", "script.wj"])
        if enable:
            args = ["--enable", enable] + args
        proc = subprocess.run([tandrel] + args, cwd=work, env=env, capture_output=True,
                              text=True, timeout=60)
        lines = []
        if kind == "compiled" and os.path.exists(os.path.join(work, "script.wj")):
            with open(os.path.join(work, "script.wj"), "rb") as f:
                lines = f.read().decode("cp1252").split("\r\n")
            if lines and lines[-1] == "":
                lines.pop()
        lines += read_events(work)
        if proc.returncode == 3:
            lines.append(failure_line(proc.stderr))
        elif proc.returncode == 1 and kind == "shows":
            lines.append("refused")
        # 4: the run showed one of the engine's error boxes, which the lines above hold.
        elif proc.returncode not in (0, 1, 4):
            lines.append("exit status %d: %s" % (proc.returncode, proc.stderr.strip()))
        return lines


class Server:
    """One `tandrel serve` in a work directory, spoken to one request at a time."""

    def __init__(self, tandrel, work):
        self.work = work
        self.proc = subprocess.Popen([tandrel, "serve"], cwd=work, env=environment(work),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.id = 0

    def exchange(self, request_line, answered=True):
        """The response line (None for a notification) and the events the request showed."""
        log = os.path.join(self.work, ".ui.log")
        start = os.path.getsize(log) if os.path.exists(log) else 0
        self.proc.stdin.write(request_line + "\n")
        self.proc.stdin.flush()
        response = self.proc.stdout.readline().rstrip("\n") if answered else None
        return response, read_events(self.work, start)

    def call(self, method, params):
        self.id += 1
        request = json.dumps({"jsonrpc": "2.0", "id": self.id, "method": method, "params": params})
        response, events = self.exchange(request)
        return json.loads(response), events

    def evaluate(self, expression):
        """What `x = EXPRESSION` stores in x, and the events it showed."""
        write_script(os.path.join(self.work, "row.wccj"), "x = " + expression)
        answer, events = self.call("Run", ["row.wccj"])
        if "error" in answer:
            return "failure: " + answer["error"]["message"], events
        value = self.call("get_var", ["x"])[0].get("result")
        return ("" if value is None else str(value)), events

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def answered(request):
    """Whether serve answers the request line: all but well-formed notifications (no "id")
    and batches of nothing else."""
    try:
        parsed = json.loads(request)
    except ValueError:
        return True
    requests = parsed if isinstance(parsed, list) and parsed else [parsed]
    return any(not isinstance(r, dict) or "id" in r or "method" not in r for r in requests)


def check_serve(tandrel, text, helpers):
    requests = [l[2:] for l in text.split("\n") if l.startswith("→ ")]
    expected = [l for l in text.split("\n") if l.strip() and not l.startswith("→ ")]
    got, shown = [], []
    with tempfile.TemporaryDirectory(prefix="tandrel-doc-") as work:
        for name, helper in helpers:
            write_script(os.path.join(work, name), helper)
        server = Server(tandrel, work)
        try:
            for request in requests:
                response, events = server.exchange(request, answered(request))
                got += (["← " + response] if response is not None else []) + events
                shown.append("→ " + request)
                shown += (["← " + response] if response is not None else []) + events
        finally:
            server.close()
    return got, expected, shown


def check_eval(tandrel, text):
    rows = []
    for line in text.split("\n"):
        if line.startswith((" ", "\t")) and rows:
            rows[-1][2].append(line.strip())
        elif " ⇒ " in line:
            expression, result = line.split(" ⇒ ", 1)
            rows.append((expression.strip(), result.strip(), []))
    problems = []
    with tempfile.TemporaryDirectory(prefix="tandrel-doc-") as work:
        evaluator = Server(tandrel, work)
        try:
            for expression, result, boxes in rows:
                got, got_boxes = evaluator.evaluate(expression)
                if got != result or got_boxes != boxes:
                    problems.append("%s ⇒ %s%s" % (expression, got,
                                                   "".join("\n    " + b for b in got_boxes)))
        finally:
            evaluator.close()
    return len(rows), problems


def check_file(path, repo, tandrel):
    problems, count = [], 0
    pending_script, helpers, script_args, enable = None, [], [], None
    for line, info, text in blocks_of(path):
        words = info.split()
        kind = words[0] if words else ""
        attrs = dict(w.split("=", 1) for w in words[1:] if "=" in w)
        where = "%s:%d" % (os.path.relpath(path, repo), line)
        if info == UNCLOSED:
            problems.append("%s: the block that opens here is never closed" % where)
        elif kind == "tandrel":
            if "name" in attrs:
                helpers.append((attrs["name"], text))
                continue
            if "file" in attrs:
                with open(os.path.join(repo, attrs["file"]), "rb") as f:
                    on_disk = f.read()
                if on_disk != (text + "\n").replace("\n", "\r\n").encode("cp1252"):
                    problems.append("%s: block differs from %s (or the file is not CR LF "
                                    "Windows-1252)" % (where, attrs["file"]))
            pending_script = text
            script_args = attrs["args"].split(",") if "args" in attrs else []
            enable = attrs.get("enable")
        elif kind in RESULT_KINDS and pending_script is not None:
            expected = text.split("\n") if text else []
            got = run_script(tandrel, pending_script, helpers, kind, expected, script_args, enable)
            count += 1
            if got != expected:
                problems.append("%s: the example gives\n%s" % (where, "\n".join(got)))
            pending_script, helpers = None, []
        elif kind == "serve":
            got, expected, shown = check_serve(tandrel, text, helpers)
            count += 1
            if got != expected:
                problems.append("%s: the conversation gives\n%s" % (where, "\n".join(shown)))
            pending_script, helpers = None, []
        elif kind == "eval":
            rows, bad = check_eval(tandrel, text)
            count += rows
            problems += ["%s: %s" % (where, b) for b in bad]
        else:
            pending_script = None
    return count, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tandrel", required=True)
    parser.add_argument("--repo", required=True)
    parser.add_argument("documents", nargs="+")
    args = parser.parse_args()
    args.tandrel = os.path.abspath(args.tandrel)
    total, problems = 0, []
    for document in args.documents:
        count, bad = check_file(os.path.join(args.repo, document), args.repo, args.tandrel)
        total += count
        problems += bad
        if count == 0:
            problems.append("%s: no examples found" % document)
    for p in problems:
        print(p + "\n")
    print("%d examples checked, %d differ from the documentation" % (total, len(problems)))
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
