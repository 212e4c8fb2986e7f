"""What the packaging tests share: commands that must succeed, a work folder per test class,
and the check that a program was bundled from a given runner."""
import shutil
import subprocess
import tempfile
import unittest

MARKER = b"<t>Tandrel</t>"


def run(args, **kwargs):
    """Runs a command that must succeed; its output as text."""
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


class WorkFolderTest(unittest.TestCase):
    """A test class whose tests share one temporary folder, `work`."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tandrel-packaging-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def assertBundledFrom(self, program, runner):
        with open(program, "rb") as p, open(runner, "rb") as r:
            self.assertTrue(p.read().startswith(r.read() + MARKER))
