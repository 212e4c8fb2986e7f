#!/usr/bin/env python3
"""Runs the script-level fixtures under tests/fixtures against the tandrel executable.

A fixture is a directory holding one behaviour. It is copied to a fresh temporary directory,
the command runs there, and its results are compared with the expected files:

  command          arguments to tandrel, one line, split like a shell would (no shell is
                   run); {dir} stands for the work directory. Default: "runc script.wj" when
                   script.wj exists, "run script.wccj" when script.wccj exists, "serve" when
                   requests.jsonl exists.
  requests.jsonl   standard input (for serve); otherwise the file stdin, if present
  answers          the UI answers (TANDREL_UI_ANSWERS)
  env              extra environment lines KEY=VALUE; {dir} stands for the work directory
  expected.ui      the UI log, line for line; without it the log must be empty
  expected.stdout  standard output, exactly
  expected.stderr  a text standard error must contain
  expected.stderr.exact  standard error, exactly
  expected.status  the exit status (default 0)
  expected/        files the work directory must hold afterwards, byte for byte
  absent           names (one per line) that must not exist in the work directory afterwards

The environment is hermetic: HOME and the XDG directories point into the work directory and
the locale is C unless env says otherwise.
"""
import argparse
import filecmp
import os
import shlex
import shutil
import subprocess
import sys
import tempfile


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def run_fixture(tandrel, fixture):
    problems = []
    with tempfile.TemporaryDirectory(prefix="tandrel-fixture-") as work:
        for name in os.listdir(fixture):
            if name.startswith("expected") or name in ("command", "env", "answers", "absent"):
                continue
            src = os.path.join(fixture, name)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(work, name), symlinks=True)
            else:
                shutil.copy2(src, os.path.join(work, name))
        has = lambda name: os.path.exists(os.path.join(fixture, name))
        if has("command"):
            args = shlex.split(read(os.path.join(fixture, "command")).strip().replace("{dir}", work))
        elif has("script.wj"):
            args = ["runc", "script.wj"]
        elif has("script.wccj"):
            args = ["run", "script.wccj"]
        elif has("requests.jsonl"):
            args = ["serve"]
        else:
            return ["no command, script.wj, script.wccj or requests.jsonl"]
        log = os.path.join(work, ".ui.log")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(work, ".home"),
            "XDG_CONFIG_HOME": os.path.join(work, ".config"),
            "XDG_CACHE_HOME": os.path.join(work, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(work, ".runtime"),
            "LC_ALL": "C",
            "TANDREL_UI": "headless",
            "TANDREL_UI_LOG": log,
        }
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if k in os.environ:
                env[k] = os.environ[k]
        if has("answers"):
            env["TANDREL_UI_ANSWERS"] = os.path.abspath(os.path.join(fixture, "answers"))
        if has("env"):
            for line in read(os.path.join(fixture, "env")).splitlines():
                if "=" in line:
                    k, v = line.split("=", 1)
                    env[k.strip()] = v.replace("{dir}", work)
        stdin = None
        for name in ("requests.jsonl", "stdin"):
            if has(name):
                stdin = read(os.path.join(fixture, name), "rb")
                break
        try:
            proc = subprocess.run([tandrel] + args, cwd=work, env=env, input=stdin,
                                  capture_output=True, timeout=120)
        except subprocess.TimeoutExpired:
            return ["timed out"]
        status = int(read(os.path.join(fixture, "expected.status")).strip()) if has("expected.status") else 0
        if proc.returncode != status:
            problems.append(f"exit status {proc.returncode}, expected {status}; stderr: "
                            f"{proc.stderr.decode('utf-8', 'replace').strip()}")
        ui = read(log, "rb").decode("utf-8") if os.path.exists(log) else ""
        expected_ui = read(os.path.join(fixture, "expected.ui"), "rb").decode("utf-8") if has("expected.ui") else ""
        if ui.splitlines() != expected_ui.splitlines():
            problems.append("UI log differs:\n--- expected\n" + expected_ui + "--- got\n" + ui)
        if has("expected.stdout"):
            expected_out = read(os.path.join(fixture, "expected.stdout"), "rb")
            if proc.stdout != expected_out:
                problems.append("stdout differs:\n--- expected\n" + expected_out.decode("utf-8", "replace")
                                + "--- got\n" + proc.stdout.decode("utf-8", "replace"))
        if has("expected.stderr"):
            wanted = read(os.path.join(fixture, "expected.stderr")).strip()
            if wanted not in proc.stderr.decode("utf-8", "replace"):
                problems.append(f"stderr lacks {wanted!r}: {proc.stderr.decode('utf-8', 'replace')!r}")
        if has("expected.stderr.exact"):
            wanted = read(os.path.join(fixture, "expected.stderr.exact"), "rb")
            if proc.stderr != wanted:
                problems.append("stderr differs:\n--- expected\n" + wanted.decode("utf-8", "replace")
                                + "--- got\n" + proc.stderr.decode("utf-8", "replace"))
        expected_dir = os.path.join(fixture, "expected")
        if os.path.isdir(expected_dir):
            for root, _, files in os.walk(expected_dir):
                for name in files:
                    rel = os.path.relpath(os.path.join(root, name), expected_dir)
                    got = os.path.join(work, rel)
                    if not os.path.exists(got):
                        problems.append(f"file {rel} was not written")
                    elif not filecmp.cmp(os.path.join(root, name), got, shallow=False):
                        problems.append(f"file {rel} differs: expected {read(os.path.join(root, name), 'rb')!r}, "
                                        f"got {read(got, 'rb')!r}")
        if has("absent"):
            for name in read(os.path.join(fixture, "absent")).split():
                if os.path.exists(os.path.join(work, name)):
                    problems.append(f"{name} should not exist")
    return problems


def fixtures_under(root):
    markers = ("command", "script.wj", "script.wccj", "requests.jsonl")
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        if any(m in filenames for m in markers):
            dirnames[:] = []
            yield dirpath


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tandrel")
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--list", action="store_true",
                        help="print the fixture names (paths below --fixtures), one a line")
    parser.add_argument("--one", help="run only the fixture of exactly this name")
    parser.add_argument("filter", nargs="?", default="", help="run the fixtures whose name holds it")
    opts = parser.parse_args()
    names = [os.path.relpath(f, opts.fixtures) for f in fixtures_under(opts.fixtures)]
    if opts.list:
        print("\n".join(name.replace(os.sep, "/") for name in names))
        return 0
    if not opts.tandrel:
        parser.error("--tandrel is needed to run fixtures")
    if opts.one is not None and opts.one not in names:
        print(f"no fixture named {opts.one}")
        return 1
    failed = 0
    count = 0
    for name in names:
        fixture = os.path.join(opts.fixtures, name)
        if opts.one is not None and name != opts.one:
            continue
        if opts.filter not in name:
            continue
        count += 1
        problems = run_fixture(os.path.abspath(opts.tandrel), fixture)
        if problems:
            failed += 1
            print(f"FAIL {name}")
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
        else:
            print(f"ok   {name}")
    print(f"{count - failed} of {count} fixtures passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
