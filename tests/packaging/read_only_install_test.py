#!/usr/bin/env python3
"""Installs the build into a prefix made read-only and runs the installed tool on the
installed examples where they stand, as the installing user and as another one: the runs
succeed, the compiled script is kept in memory, and nothing is written into the prefix.

usage: read_only_install_test.py --build BUILD_DIR [unittest options]
"""
import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tool_files import other_user  # noqa: E402

BUILD = None
EXAMPLE = "share/doc/tandrel/examples/hello.wccj"


def tree(root):
    """Every path under `root` with its size and modification time."""
    found = {}
    for folder, names, files in os.walk(root):
        for name in names + files:
            path = os.path.join(folder, name)
            status = os.lstat(path)
            found[os.path.relpath(path, root)] = (status.st_size, status.st_mtime_ns)
    return found


def set_writable(root, writable):
    for folder, names, files in os.walk(root):
        for path in [folder] + [os.path.join(folder, f) for f in files]:
            if os.path.islink(path):
                continue
            mode = stat.S_IMODE(os.lstat(path).st_mode)
            os.chmod(path, mode | stat.S_IWUSR if writable else mode & ~0o222)


class ReadOnlyInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Reachable by every user: the other user must read the installed tree.
        cls.work = tempfile.mkdtemp(prefix="tandrel-read-only-")
        os.chmod(cls.work, 0o755)
        cls.prefix = os.path.join(cls.work, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True,
                       capture_output=True, timeout=300)
        set_writable(cls.prefix, False)

    @classmethod
    def tearDownClass(cls):
        set_writable(cls.prefix, True)
        shutil.rmtree(cls.work)

    def home(self, name, owner=None):
        home = os.path.join(self.work, name)
        os.makedirs(home, exist_ok=True)
        if owner:
            os.chown(home, *owner)
        return home

    def run_example(self, home, prefix_command=()):
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "LC_ALL": "C",
               "TANDREL_UI": "headless", "TANDREL_UI_LOG": os.path.join(home, "ui.log")}
        return subprocess.run([*prefix_command, os.path.join(self.prefix, "bin/tandrel"), "run",
                               os.path.join(self.prefix, EXAMPLE)],
                              cwd=home, env=env, capture_output=True, text=True, timeout=60)

    def assertRanInMemory(self, done, home):
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("is not written beside", done.stderr)
        with open(os.path.join(home, "ui.log")) as log:
            self.assertIn('"event":"msgbox"', log.read())
        # The joined script went to the user's cache folder, private to the user.
        cache = os.path.join(home, ".cache", "tandrel")
        self.assertTrue(os.path.isfile(os.path.join(cache, "swap.wccj")))
        self.assertEqual(stat.S_IMODE(os.stat(cache).st_mode), 0o700)

    def test_installing_user_writes_nothing_into_the_prefix(self):
        before = tree(self.prefix)
        home = self.home("root-home")
        self.assertRanInMemory(self.run_example(home), home)
        self.assertEqual(tree(self.prefix), before)

    def test_another_user_runs_an_installed_example(self):
        user = other_user()
        if user is None:
            self.skipTest("needs root and setpriv to act as another user")
        uid, gid = user
        before = tree(self.prefix)
        home = self.home("nobody-home", owner=(uid, gid))
        done = self.run_example(home, ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid,
                                       "--clear-groups"])
        self.assertRanInMemory(done, home)
        self.assertEqual(tree(self.prefix), before)


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
