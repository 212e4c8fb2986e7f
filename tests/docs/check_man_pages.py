#!/usr/bin/env python3
"""Checks the manual pages: man renders each without a warning, tandrel(1) names every command
and option that `tandrel --help` lists, and the install step puts both pages in place."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

PAGES = {"tandrel.1": "man1", "tandrel-language.7": "man7"}


def render(page):
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    proc = subprocess.run(["man", "--warnings", "-l", page], env=env, capture_output=True,
                          text=True, timeout=60)
    problems = []
    if proc.returncode != 0 or proc.stderr.strip():
        problems.append("%s: man -l: %s" % (os.path.basename(page), proc.stderr.strip()))
    if "NAME" not in proc.stdout or "SEE ALSO" not in proc.stdout:
        problems.append("%s: rendered without its NAME or SEE ALSO section" % os.path.basename(page))
    return problems


def undocumented(tandrel, page):
    """Commands and options of --help that the manual page does not name."""
    help_text = subprocess.run([tandrel, "--help"], capture_output=True, text=True).stdout
    with open(page, encoding="utf-8") as f:
        roff = f.read().replace("\\-", "-")
    names = set(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", help_text))
    names |= {m.group(1) for m in re.finditer(r"^  ([a-z][a-z-]*)\b", help_text, re.M)}
    return sorted(n for n in names if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(n), roff))


def installed(build):
    with tempfile.TemporaryDirectory(prefix="tandrel-install-") as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       capture_output=True)
        mandir = next((os.path.join(r, "") for r, d, _ in os.walk(prefix) if "man1" in d), None)
        if mandir is None:
            return ["cmake --install installed no manual pages"]
        return ["%s is not installed in %s" % (p, s) for p, s in PAGES.items()
                if not os.path.isfile(os.path.join(mandir, s, p))]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tandrel", required=True)
    parser.add_argument("--pages", required=True, help="the folder of the page sources")
    parser.add_argument("--build", required=True, help="the build tree, for cmake --install")
    args = parser.parse_args()
    problems = []
    for page in PAGES:
        problems += render(os.path.join(args.pages, page))
    problems += ["tandrel.1 does not name %s, which --help lists" % n
                 for n in undocumented(args.tandrel, os.path.join(args.pages, "tandrel.1"))]
    problems += installed(args.build)
    for p in problems:
        print(p)
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
