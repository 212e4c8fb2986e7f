#!/usr/bin/env python3
"""Checks the layering of the engine's sources (src/):

- No subsystem reaches another through the engine object: outside src/engine/, no source names
  MainT (the state accessor `stateOf` in core/state.h aside), so subsystems call each other's
  own functions and MainT's methods stay the public layer over them.
- Every include of a subsystem's header comes from a folder that declares it may use that
  subsystem: `tandrel_subsystem(<folder> USES ...)` in src/<folder>/CMakeLists.txt.
"""
import argparse
import os
import re
import sys


def sources(src, folder):
    root = os.path.join(src, folder)
    for name in sorted(os.listdir(root)):
        if name.endswith((".h", ".cpp")):
            with open(os.path.join(root, name), encoding="utf-8") as f:
                yield "%s/%s" % (folder, name), f.read()


def declared_uses(src, folder):
    """The folders src/<folder>/CMakeLists.txt declares it may use, or None without one."""
    path = os.path.join(src, folder, "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        m = re.search(r"tandrel_subsystem\(\s*%s\b([^)]*)\)" % re.escape(folder), f.read())
    if not m:
        return None
    words = m.group(1).split()
    return set(words[words.index("USES") + 1:]) if "USES" in words else set()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--src", required=True)
    args = parser.parse_args()
    folders = sorted(d for d in os.listdir(args.src) if os.path.isdir(os.path.join(args.src, d)))
    problems = []
    for folder in folders:
        uses = declared_uses(args.src, folder)
        if uses is None:
            problems.append("src/%s declares no tandrel_subsystem(%s USES ...)" % (folder, folder))
            uses = set()
        for name, text in sources(args.src, folder):
            lines = text.splitlines()
            for number, line in enumerate(lines, 1):
                if folder != "engine" and re.search(r"\bMainT\b", line) and \
                        not (name == "core/state.h" and "stateOf" in line):
                    problems.append("%s:%d names MainT: %s" % (name, number, line.strip()))
                m = re.match(r'\s*#\s*include\s+"([a-z_]+)/', line)
                if m and m.group(1) not in ("tandrel", folder) and m.group(1) not in uses:
                    problems.append("%s:%d includes %s, which src/%s may not use"
                                    % (name, number, m.group(1), folder))
    for p in problems:
        print(p)
    print("%d folders checked, %d problems" % (len(folders), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
