"""Running one script in each language: its result line, wall time and peak memory."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
WORKLOADS = HERE / "workloads"
DEFAULT_TANDREL = HERE.parent / "build-rel" / "tandrel"

# The interpreters of the twins, by file extension: Debian's own where it is there (a
# version manager's shim would add its own start-up to every run).
INTERPRETERS = {
    ".py": ["/usr/bin/python3", "python3"],
    ".tcl": ["/usr/bin/tclsh", "tclsh"],
    ".lua": ["/usr/bin/lua5.4", "lua5.4"],
}
GNU_TIME = "/usr/bin/time"
LANGUAGES = {".wccj": "tandrel", ".py": "python3", ".tcl": "tclsh", ".lua": "lua"}


def interpreter(extension):
    """The interpreter for twins with `extension`, or None when it is not installed."""
    for candidate in INTERPRETERS[extension]:
        found = shutil.which(candidate)
        if found:
            return found
    return None


class Run:
    """One finished run: wall seconds, peak resident memory in KiB, its result line."""

    def __init__(self, seconds, peak_kib, result):
        self.seconds = seconds
        self.peak_kib = peak_kib
        self.result = result


def timed(command, env=None, cwd=None):
    """Runs `command` with its output in a file; wall seconds, peak KiB and the output.

    The peak comes from GNU time, a small process of its own: a child of this Python process
    would count this process's memory from before its exec as its own peak."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        status = subprocess.run([GNU_TIME, "-f", "%M", "-o", peak.name] + command, stdout=out,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env,
                                cwd=cwd).returncode
        seconds = time.perf_counter() - start
        out.seek(0)
        output = out.read().decode("utf-8", "replace")
        peak_kib = int(peak.read().split()[-1]) if status == 0 else 0
    if status != 0:
        raise RuntimeError(f"{' '.join(map(str, command))} exited with {status}:\n{output}")
    return seconds, peak_kib, output


class Script:
    """A workload script in one language, run from a scratch folder of its own."""

    def __init__(self, path, tandrel=DEFAULT_TANDREL):
        self.path = Path(path)
        self.language = LANGUAGES[self.path.suffix]
        self.tandrel = Path(tandrel)
        self.folder = Path(tempfile.mkdtemp(prefix="tandrel-bench-"))
        self.copy = self.folder / self.path.name
        shutil.copyfile(self.path, self.copy)

    def available(self):
        return self.language == "tandrel" or interpreter(self.path.suffix) is not None

    def run(self):
        if self.language != "tandrel":
            seconds, peak, output = timed([interpreter(self.path.suffix), str(self.copy)],
                                          cwd=self.folder)
            lines = output.strip().splitlines()
            return Run(seconds, peak, lines[-1] if lines else "")
        # The headless backend writes every box as a JSON line; the result line is the text
        # of the last message box.
        log = self.folder / "boxes.jsonl"
        log.unlink(missing_ok=True)
        env = dict(os.environ, TANDREL_UI="headless", TANDREL_UI_LOG=str(log))
        seconds, peak, output = timed([str(self.tandrel), "run", str(self.copy)], env=env,
                                      cwd=self.folder)
        boxes = [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []
        return Run(seconds, peak, boxes[-1]["text"] if boxes else "")

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def tandrel_path(argument):
    path = Path(argument) if argument else DEFAULT_TANDREL
    if not path.exists():
        sys.exit(f"no tandrel executable at {path}: build one (see bench/README.md) or "
                 "give --tandrel")
    return path
