#!/usr/bin/env python3
"""Process-level tests of the files the tandrel tool reads and writes.

Planted files and links at the names the tool writes (made by another user where the test
runs as root), a full disk (a file-size limit), special files given as scripts, a small stack,
and the control characters of messages on standard error. Every test works in a fresh
temporary folder with the environment of standalone_programs.py.

usage: tool_files.py --tandrel PATH [unittest options]
"""
import argparse
import os
import pwd
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import standalone_programs
from standalone_programs import Folder, msgbox_line, script_bytes

TANDREL = None
# Special files are refused at once; reading one would never end (/dev/zero) or would wait
# for a writer (a FIFO), so a refusal that takes longer than this is a fault.
REFUSAL_SECONDS = 20


def other_user():
    """The uid and gid of a user other than the one running the tests, when the tests may
    act as it (as root, through setpriv); else nothing."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        return None
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        return None
    return nobody.pw_uid, nobody.pw_gid


def with_limits(**limits):
    """A preexec function that sets resource limits (bytes) in the started process."""
    def apply():
        for name, value in limits.items():
            resource.setrlimit(getattr(resource, name), (value, value))
    return apply


# A sanitizer build reserves terabytes of address space, so a bound on it cannot be tested.
SANITIZED = os.environ.get("TANDREL_SANITIZED") == "1"


def bounded_memory(test, address_space):
    """A preexec function that bounds the address space of the started process (bytes); skips
    `test` in a sanitizer build."""
    if SANITIZED:
        test.skipTest("a sanitizer build reserves more address space than the bound")
    return with_limits(RLIMIT_AS=address_space)


def nested_ifs(depth):
    """A compiled script of `depth` nested if blocks with a message box at the deepest level."""
    opening = "".join("if\u2039%d\u203a (1)\r\n" % k for k in range(1, depth + 1))
    closing = "".join("endif\u2039%d\u203a\r\n" % k for k in range(depth, 0, -1))
    return script_bytes(opening + msgbox_line("deep") + closing)


class ToolFilesTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="tandrel-files-")
        self.folder = Folder(self._dir.name)

    def tearDown(self):
        self._dir.cleanup()

    def tool(self, *args, tool=None, timeout=60, **kw):
        return subprocess.run([tool or TANDREL, *args], cwd=self.folder.root,
                              env=self.folder.env(), capture_output=True, text=True,
                              timeout=timeout, umask=0o022, **kw)

    def write(self, name, data, mode=None):
        path = self.folder.path(name)
        with open(path, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(path, mode)
        return path

    def read(self, name):
        with open(self.folder.path(name), "rb") as f:
            return f.read()

    def leftovers(self):
        """New files the tool made and did not rename into place."""
        found = []
        for directory, _, names in os.walk(self.folder.root):
            found += [os.path.join(directory, n) for n in names if n.startswith(".tandrel-")]
        return found

    def as_other_user(self, *command):
        """Runs `command` in the folder as another user; skips the test when it cannot."""
        user = other_user()
        if user is None:
            self.skipTest("needs root and setpriv to act as another user")
        uid, gid = user
        os.chmod(self.folder.root, 0o777)
        subprocess.run(["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups",
                        *command], cwd=self.folder.root, check=True, timeout=60)

    def assertOwnScript(self, name, content):
        status = os.lstat(self.folder.path(name))
        self.assertTrue(stat.S_ISREG(status.st_mode), name)
        self.assertEqual(status.st_uid, os.geteuid(), name)
        self.assertEqual(stat.S_IMODE(status.st_mode), 0o644, name)
        self.assertEqual(self.read(name), content)

    # -- files planted where the tool writes -------------------------------------------------

    def test_compiled_script_planted_by_another_user_is_replaced(self):
        self.write("a.wccj", script_bytes('System.messagebox("mine")\r\n'))
        # The other user's file, which anyone may write into and which it may rewrite later.
        self.as_other_user("sh", "-c", "printf 'planted' > a.wj && chmod 666 a.wj")
        done = self.tool("run", "a.wccj")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.folder.boxes(), ["mine"])
        self.assertOwnScript("a.wj", script_bytes(msgbox_line("mine")))

    def test_planted_links_are_replaced_not_followed(self):
        app = self.folder.path("app")
        os.mkdir(app)
        tool = shutil.copy2(TANDREL, os.path.join(app, "tandrel"))
        self.write("a.wccj", script_bytes("x = 1\r\n"))
        self.write("precious", b"precious")
        # The joined script goes to the per-user folder for intermediate files.
        os.makedirs(self.folder.path("cache/tandrel"), mode=0o700)
        for link in ("a.wj", "out.wj", "cache/tandrel/swap.wccj"):
            os.symlink(self.folder.path("precious"), self.folder.path(link))
        cases = [
            (["run", "a.wccj"], "a.wj", b"x << 1\r\n"),
            (["compile", "a.wccj", "-o", "out.wj"], "out.wj", b"x << 1\r\n"),
            (["compile", "a.wccj"], "cache/tandrel/swap.wccj", b"\r\nx = 1\r\n\r\n"),
        ]
        for args, written, content in cases:
            with self.subTest(args=args):
                done = self.tool(*args, tool=tool)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertOwnScript(written, content)
                self.assertEqual(self.read("precious"), b"precious")
        self.assertEqual(self.leftovers(), [])

    def test_the_repl_joins_its_entries_in_the_per_user_folder(self):
        # Never in the tool's own folder, which may be writable (root's /usr/bin, a build tree).
        app = self.folder.path("app")
        os.mkdir(app)
        tool = shutil.copy2(TANDREL, os.path.join(app, "tandrel"))
        done = self.tool("repl", tool=tool, input="x% = 6 * 7\nx%\n")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stdout.endswith("\n42\n\n"), done.stdout)
        self.assertEqual(os.listdir(app), ["tandrel"])
        self.assertEqual(self.read("cache/tandrel/swap.wccj"), b"\r\nx%\r\n\r\n")
        self.assertEqual(self.mode("cache/tandrel/swap.wccj"), 0o600)

    # -- a script as a program of its own ----------------------------------------------------

    def test_script_with_an_interpreter_line_runs_as_a_program(self):
        # The kernel starts "/usr/bin/env tandrel ./hello.wccj Ana", with tandrel on PATH; the
        # script's folder is read-only, so its compiled script stays in memory.
        bin_dir, scripts = self.folder.path("bin"), self.folder.path("scripts")
        os.mkdir(bin_dir)
        os.mkdir(scripts)
        os.symlink(TANDREL, os.path.join(bin_dir, "tandrel"))
        self.write("scripts/hello.wccj", b'#!/usr/bin/env tandrel\nSystem.messagebox("Hello, " '
                   b'& System.arg1)\n', mode=0o555)
        os.chmod(scripts, 0o555)
        try:
            env = dict(self.folder.env(), PATH=bin_dir + ":" + os.environ.get("PATH", "/bin"))
            done = subprocess.run(["./hello.wccj", "Ana"], cwd=scripts, env=env,
                                  capture_output=True, text=True, timeout=60)
        finally:
            os.chmod(scripts, 0o755)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.folder.boxes(), ["Hello, Ana"])
        self.assertEqual(sorted(os.listdir(scripts)), ["hello.wccj"])

    # -- permissions of written files ---------------------------------------------------------

    def mode(self, name):
        return stat.S_IMODE(os.lstat(self.folder.path(name)).st_mode)

    def test_written_files_are_no_more_readable_than_their_source(self):
        # A new file takes its source's permissions (less the umask, 022 here), a program
        # adds execute where it may be read.
        swap = "cache/tandrel/swap.wccj"
        for source_mode, program_mode in ((0o600, 0o700), (0o640, 0o750), (0o644, 0o755)):
            with self.subTest(source=oct(source_mode)):
                for name in ("a.wj", "out.wj", "prog", swap):
                    if os.path.exists(self.folder.path(name)):
                        os.remove(self.folder.path(name))
                self.write("a.wccj", script_bytes("x% = 1\r\n"), mode=source_mode)
                cases = [(["run", "a.wccj"], "a.wj", source_mode),
                         (["compile", "a.wccj", "-o", "out.wj"], "out.wj", source_mode),
                         (["check", "a.wccj"], swap, source_mode),
                         (["bundle", "a.wccj", "-o", "prog"], "prog", program_mode)]
                for args, written, mode in cases:
                    if os.path.exists(self.folder.path(swap)):
                        os.remove(self.folder.path(swap))
                    done = self.tool(*args)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(self.mode(written), mode, args)
                    self.assertEqual(self.mode(swap), source_mode, args)
        self.assertEqual(self.folder.temp_files(), [])

    def test_replaced_files_keep_their_permissions_within_the_sources(self):
        self.write("inc.wccj", script_bytes("y = 2\r\n"), mode=0o644)
        self.write("a.wccj", script_bytes("#include inc.wccj\r\nx = 1\r\n"), mode=0o644)
        self.assertEqual(self.tool("run", "a.wccj").returncode, 0)
        self.assertEqual(self.mode("a.wj"), 0o644)
        os.chmod(self.folder.path("a.wj"), 0o600)  # kept by the next run
        self.assertEqual(self.tool("run", "a.wccj").returncode, 0)
        self.assertEqual(self.mode("a.wj"), 0o600)
        os.remove(self.folder.path("a.wj"))
        os.chmod(self.folder.path("inc.wccj"), 0o600)  # a private include makes both private
        self.assertEqual(self.tool("run", "a.wccj").returncode, 0)
        self.assertEqual(self.mode("a.wj"), 0o600)
        self.assertEqual(self.mode("cache/tandrel/swap.wccj"), 0o600)

    def test_repl_temporary_files_are_private_and_go_on_an_ending_signal(self):
        for signal_number in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=signal_number):
                repl = subprocess.Popen([TANDREL, "repl"], cwd=self.folder.root,
                                        env=self.folder.env(), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                try:
                    repl.stdin.write(b'secret$ = "hunter2"\nsecret$\n')
                    repl.stdin.flush()
                    while b"hunter2" not in repl.stdout.readline():
                        pass
                    made = self.folder.temp_files()
                    self.assertEqual(len(made), 2, made)
                    for name in made:
                        self.assertEqual(stat.S_IMODE(os.stat(name).st_mode), 0o600, name)
                    repl.send_signal(signal_number)
                    self.assertEqual(repl.wait(timeout=20), -signal_number)
                finally:
                    repl.kill()
                    repl.wait()
                    repl.stdin.close()
                    repl.stdout.close()
                self.assertEqual(self.folder.temp_files(), [])

    # -- a full disk -------------------------------------------------------------------------

    def test_full_disk_leaves_the_old_compiled_script_whole(self):
        # The declarations compile to more bytes than the limit; the joined script fits.
        limit = 4096
        names = ", ".join("n%d$" % i for i in range(400))
        self.write("a.wccj", script_bytes("declare %s\r\n" % names))
        self.write("a.wj", b"old\r\n")
        done = self.tool("run", "a.wccj", preexec_fn=with_limits(RLIMIT_FSIZE=limit))
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertIn("cannot write a.wj: File too large", done.stderr)
        self.assertEqual(self.read("a.wj"), b"old\r\n")
        self.assertEqual(self.leftovers(), [])
        self.assertEqual(self.folder.boxes(), [])
        done = self.tool("run", "a.wccj")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertGreater(len(self.read("a.wj")), limit)

    # -- special files as scripts ------------------------------------------------------------

    def test_script_that_is_not_an_ordinary_file_is_refused_at_once(self):
        os.mkfifo(self.folder.path("fifo.wccj"))
        os.mkfifo(self.folder.path("fifo.wj"))
        os.mkdir(self.folder.path("dir.wccj"))
        os.mkdir(self.folder.path("dir.wj"))
        os.symlink("/dev/zero", self.folder.path("zero.wccj"))
        os.symlink("/dev/zero", self.folder.path("zero.wj"))
        for kind in ("fifo", "dir", "zero"):
            for args in (["run", kind + ".wccj"], [kind + ".wccj"], ["compile", kind + ".wccj"],
                         ["check", kind + ".wccj"],
                         ["bundle", kind + ".wccj", "-o", "p"], ["runc", kind + ".wj"],
                         ["bundle", kind + ".wj", "-o", "p"]):
                with self.subTest(args=args):
                    script = next(a for a in args if a.startswith(kind))
                    done = self.tool(*args, timeout=REFUSAL_SECONDS)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn(script + " is not an ordinary file", done.stderr)
        self.assertFalse(os.path.exists(self.folder.path("p")))
        self.assertEqual(self.folder.ui(), [])

    # -- the stack ---------------------------------------------------------------------------

    def test_deep_nesting_runs_on_a_small_stack(self):
        self.write("deep.wj", nested_ifs(1000))
        self.write("deeper.wj", nested_ifs(1001))
        small = with_limits(RLIMIT_STACK=256 * 1024)
        done = self.tool("runc", "deep.wj", preexec_fn=small)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.folder.boxes(), ["deep"])
        done = self.tool("runc", "deeper.wj", preexec_fn=small)
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertIn("nested more than 1000", done.stderr)

    # -- bounded time and memory -------------------------------------------------------------

    def test_check_finds_the_closest_name_in_bounded_time_and_memory(self):
        # At most 2 s and 64 MiB for each (about 0.03 s and 7 MiB, and 2.5 s for the second,
        # on the machine of the figures); the bounds below leave room for slow machines.
        long_name = "a" * 32000
        many_names = ["name%d" % i for i in range(3000)]
        cases = [
            ("long.wccj", ["declare %s$" % long_name, "y$ = %sb" % long_name[:-1]],
             "did you mean '%s'?" % long_name),
            ("many.wccj", ["declare " + ", ".join(n + "%" for n in many_names[i:i + 100])
                           for i in range(0, 3000, 100)]
             + ["y%% = nmae%d" % (i % 3000) for i in range(10000)],
             "'nmae2999' is no declared name"),
        ]
        for name, lines, finding in cases:
            with self.subTest(name=name):
                self.write(name, script_bytes("".join(line + "\r\n" for line in lines)))
                done = self.tool("check", name, timeout=30,
                                 preexec_fn=bounded_memory(self, 256 * 1024 * 1024))
                self.assertEqual(done.returncode, 1, done.stderr[-2000:])
                self.assertIn(finding, done.stderr)

    def test_source_larger_than_a_script_may_be_is_refused_at_once(self):
        with open(self.folder.path("big.wccj"), "wb") as f:
            f.truncate(3 << 30)  # sparse: 3 GB that take no room on disk
        for args, status in ((["compile", "big.wccj"], 3), (["run", "big.wccj"], 3),
                             (["check", "big.wccj"], 1)):
            with self.subTest(args=args):
                done = self.tool(*args, timeout=REFUSAL_SECONDS,
                                 preexec_fn=bounded_memory(self, 256 * 1024 * 1024))
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn("big.wccj has 3221225472 bytes, more than the 16842752 it may have",
                              done.stderr)
        self.assertFalse(os.path.exists(self.folder.path("big.wj")))

    def test_script_on_standard_input_larger_than_a_script_may_be_is_refused(self):
        # A script of one statement padded with spaces to the byte count (the join trims them).
        limit = 16842752
        for size, refused in ((limit, False), (limit + 1, True)):
            with self.subTest(size=size):
                script = b'x% = 1' + b' ' * (size - 8) + b'\r\n'
                done = subprocess.run([TANDREL, "-"], cwd=self.folder.root, env=self.folder.env(),
                                      input=script, capture_output=True, timeout=60)
                message = b"the script on standard input has more than the 16842752 bytes"
                self.assertEqual(message in done.stderr, refused, done.stderr[-2000:])
                if refused:
                    self.assertEqual(done.returncode, 3)

    def peak_memory(self, *args, timeout=60):
        """Runs the tool; its exit status, standard error and peak resident memory (bytes).
        Skips the test in a sanitizer build, whose shadow memory would be measured too."""
        if SANITIZED:
            self.skipTest("a sanitizer build's memory is not the tool's")
        with tempfile.TemporaryFile() as err:
            proc = subprocess.Popen([TANDREL, *args], cwd=self.folder.root, env=self.folder.env(),
                                    stdout=subprocess.DEVNULL, stderr=err, umask=0o022)
            deadline = time.monotonic() + timeout
            while True:
                pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
                if pid:
                    proc.returncode = os.waitstatus_to_exitcode(status)  # reaped here
                    break
                if time.monotonic() > deadline:
                    proc.kill()
                    os.wait4(proc.pid, 0)
                    proc.returncode = -9
                    self.fail("%s took more than %d s" % (args, timeout))
                time.sleep(0.02)
            err.seek(0)
            return os.waitstatus_to_exitcode(status), err.read().decode(), usage.ru_maxrss * 1024

    def test_compile_takes_a_bounded_memory_per_byte_of_source(self):
        # About 12 bytes per byte of source (its text, its lines, their places, the compiled
        # bytes); the bound leaves room for another allocator.
        line = 'x$ = "%s"\r\n' % ("a" * 500)
        source = self.write("big.wccj", script_bytes(line * 32000))
        status, err, peak = self.peak_memory("compile", "big.wccj")
        self.assertEqual(status, 0, err)
        self.assertLess(peak, 16 * 1024 * 1024 + 20 * os.path.getsize(source))

    def test_copies_of_a_long_text_end_at_the_store_limit(self):
        lines = ['declare s$', 's = "%s"' % ("a" * 32000)]
        lines += ["v%d$ = s" % i for i in range(32000)] + ['System.messagebox("end")']
        self.write("copies.wccj", script_bytes("".join(line + "\r\n" for line in lines)))
        status, err, peak = self.peak_memory("run", "copies.wccj")
        self.assertEqual(status, 3, err)
        self.assertIn("memory limit: the variable store would hold more than 33554432 "
                      "characters of names and texts", err)
        self.assertLess(peak, 256 * 1024 * 1024)
        self.assertEqual(self.folder.boxes(), [])

    def test_repl_refuses_an_overlong_line_and_goes_on(self):
        # A line of 50 MB is passed over with bounded memory; one of 32,766 characters, the
        # most an entry line may have, reaches the precompiler (whose own limit it passes).
        at_limit = 'y$ = "%s"' % ("a" * (32766 - 7))
        entries = b"x% = 1\n" + b"z" * 50_000_000 + b"\n" + at_limit.encode() + b"\nx%\n"
        if SANITIZED:
            self.skipTest("a sanitizer build reserves more address space than the bound")
        done = subprocess.run([TANDREL, "repl"], cwd=self.folder.root, env=self.folder.env(),
                              input=entries, capture_output=True, timeout=30,
                              preexec_fn=with_limits(RLIMIT_AS=256 * 1024 * 1024))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.decode().splitlines()[1:], [
            "refused: the line has more than 32766 characters, more than a statement may have",
            "run-time failure: 16-bit overflow: the text of Replace2 needs position 32769, "
            "above 32767",
            "1",
            "",
        ])

    def test_no_room_for_the_script_thread_fails_with_a_clear_message(self):
        # 70,000 KiB of address space hold the tool but not the 64 MiB stack of its script
        # thread; the caller's own small stack is never used instead.
        self.write("deep.wj", nested_ifs(500))
        done = self.tool("runc", "deep.wj",
                         preexec_fn=bounded_memory(self, 70000 * 1024))
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertIn("cannot start the thread that runs scripts, with its stack of 64 MiB",
                      done.stderr)
        self.assertEqual(self.folder.boxes(), [])

    # -- messages on standard error ----------------------------------------------------------

    def test_messages_show_control_characters_as_the_terminal_does(self):
        esc_name = "\x1b[31mred.wccj"
        self.write("esc.wj", script_bytes('x$ << "\x1b[2J"\r\nx$++\r\n'))
        self.write(esc_name, script_bytes('y$ = "a\r\n'))
        cases = [(["runc", "esc.wj"], 3, '"^[[2J"'), (["compile", esc_name], 1, "^[[31mred.wccj:"),
                 (["runc", "--trace", "esc.wj"], 3, 'x$ = "^[[2J"'),
                 (["check", esc_name], 1, "^[[31mred.wccj:")]
        for args, status, shown in cases:
            with self.subTest(args=args):
                done = self.tool(*args)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(shown, done.stderr)
                self.assertNotIn("\x1b", done.stderr)


def main():
    global TANDREL
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--tandrel", required=True)
    known, rest = parser.parse_known_args()
    TANDREL = standalone_programs.TANDREL = os.path.abspath(known.tandrel)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
