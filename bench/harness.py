"""Running one script in each language: its result line, wall time, peak memory and minor page
faults, or the instructions it executes (callgrind)."""
import json
import os
import re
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
VALGRIND = "valgrind"
LANGUAGES = {".wccj": "tandrel", ".py": "python3", ".tcl": "tclsh", ".lua": "lua"}


def interpreter(extension):
    """The interpreter for twins with `extension`, or None when it is not installed."""
    for candidate in INTERPRETERS[extension]:
        found = shutil.which(candidate)
        if found:
            return found
    return None


class Run:
    """One finished run: wall seconds, peak resident memory in KiB, minor page faults, its
    result line."""

    def __init__(self, seconds, peak_kib, minor_faults, result):
        self.seconds = seconds
        self.peak_kib = peak_kib
        self.minor_faults = minor_faults
        self.result = result


def timed(command, env=None, cwd=None):
    """Runs `command` with its output in a file; wall seconds, peak KiB, minor page faults and
    the output.

    The peak and the faults come from GNU time, a small process of its own: a child of this
    Python process would count this process's memory from before its exec as its own."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as figures:
        start = time.perf_counter()
        status = subprocess.run([GNU_TIME, "-f", "%M %R", "-o", figures.name] + command,
                                stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                env=env, cwd=cwd).returncode
        seconds = time.perf_counter() - start
        out.seek(0)
        output = out.read().decode("utf-8", "replace")
        written = figures.read().split()
        peak_kib, faults = (int(written[-2]), int(written[-1])) if status == 0 else (0, 0)
    if status != 0:
        raise RuntimeError(f"{' '.join(map(str, command))} exited with {status}:\n{output}")
    return seconds, peak_kib, faults, output


def instructions(command, env=None, cwd=None):
    """The instructions `command` executes, counted by callgrind (steadier than any time on a
    shared machine). python3 randomizes its hashes at every start, which moves its count by
    some millions of instructions from run to run; a fixed seed makes the count repeat."""
    env = dict(env if env is not None else os.environ, PYTHONHASHSEED="0")
    done = subprocess.run([VALGRIND, "--tool=callgrind", "--callgrind-out-file=/dev/null"]
                          + command, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                          env=env, cwd=cwd)
    found = re.search(r"Collected : (\d+)", done.stderr)
    if done.returncode != 0 or not found:
        raise RuntimeError(f"callgrind of {' '.join(map(str, command))} failed:\n"
                           f"{done.stderr[-2000:]}")
    return int(found.group(1))


# The loop bound of a workload: the first number of four digits or more after a "<".
PASSES = re.compile(r"(<\s*)(\d{4,})")


def with_passes(path, passes, folder):
    """A copy of the workload script `path` in `folder` whose loop runs `passes` passes."""
    text = Path(path).read_bytes().decode("cp1252" if Path(path).suffix == ".wccj" else "utf-8")
    if not PASSES.search(text):
        raise ValueError(f"{path}: no loop bound to scale")
    scaled = PASSES.sub(lambda m: m.group(1) + str(passes), text, count=1)
    copy = Path(folder) / f"{Path(path).stem}-{passes}{Path(path).suffix}"
    copy.write_bytes(scaled.encode("cp1252" if copy.suffix == ".wccj" else "utf-8"))
    return copy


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

    def command(self):
        """The command that runs the script and the environment it runs in."""
        if self.language != "tandrel":
            return [interpreter(self.path.suffix), str(self.copy)], None
        # The headless backend writes every box as a JSON line; the result line is the text
        # of the last message box.
        env = dict(os.environ, TANDREL_UI="headless", TANDREL_UI_LOG=str(self.folder / "boxes.jsonl"))
        return [str(self.tandrel), "run", str(self.copy)], env

    def run(self):
        command, env = self.command()
        if self.language != "tandrel":
            seconds, peak, faults, output = timed(command, cwd=self.folder)
            lines = output.strip().splitlines()
            return Run(seconds, peak, faults, lines[-1] if lines else "")
        log = self.folder / "boxes.jsonl"
        log.unlink(missing_ok=True)
        seconds, peak, faults, _ = timed(command, env=env, cwd=self.folder)
        boxes = [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []
        return Run(seconds, peak, faults, boxes[-1]["text"] if boxes else "")

    def instructions(self):
        """The instructions of one run under callgrind."""
        command, env = self.command()
        return instructions(command, env=env, cwd=self.folder)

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
