#!/usr/bin/env python3
"""Runs the address book script against the database a connection text names and compares what
it shows with address_book.expected: the same script and the same lines for every database.

  address_book.py --tandrel PATH --connection TEXT

With no connection text, an SQLite file in a scratch folder is used. The script runs twice, so
that it also finds the table of its own earlier run.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(tandrel, folder, connection):
    env = dict(os.environ, LC_ALL="C", HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, ".config"),
               XDG_CACHE_HOME=os.path.join(folder, ".cache"))
    env.pop("TANDREL_UI", None)
    return subprocess.run([tandrel, "--ui", "stdio", "--enable", "database", "run",
                           "address_book.wccj", connection],
                          cwd=folder, env=env, capture_output=True, text=True, timeout=120)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tandrel", required=True)
    parser.add_argument("--connection")
    args = parser.parse_args()
    with open(os.path.join(HERE, "address_book.expected"), encoding="utf-8") as f:
        expected = f.read()
    with tempfile.TemporaryDirectory(prefix="tandrel-address-book-") as folder:
        shutil.copy(os.path.join(HERE, "address_book.wccj"), folder)
        connection = args.connection or "sqlite:" + os.path.join(folder, "book.db")
        problems = []
        for attempt in (1, 2):
            done = run(os.path.abspath(args.tandrel), folder, connection)
            if done.returncode != 0 or done.stderr or done.stdout != expected:
                problems.append("run %d: exit status %d\n--- standard output\n%s--- standard "
                                "error\n%s" % (attempt, done.returncode, done.stdout, done.stderr))
    for problem in problems:
        print(problem)
    print("the address book %s" % ("differs" if problems else "shows what it should"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
