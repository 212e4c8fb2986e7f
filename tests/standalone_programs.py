#!/usr/bin/env python3
"""Process-level tests of stand-alone programs made with `tandrel bundle`.

Every test works in a fresh temporary folder: the programs are bundled there and started
there, with HOME, TMPDIR and XDG_RUNTIME_DIR pointing into the folder and the headless UI
log written to a file, so the log shows what each program did and any file a program made
can be seen. Scripts are Windows-1252 bytes with CR LF line ends.

usage: standalone_programs.py --tandrel PATH [unittest options]
"""
import argparse
import glob
import json
import os
import pwd
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

TANDREL = None
# The stripped runner that the bundle command copies, beside the tool.
RUNNER = None
# The desktop plugin as another version of Tandrel built it; None when the desktop is not built.
OTHER_VERSION_DESKTOP = None
MARKER = b"<t>Tandrel</t>"
# How long a test waits for a started program to reach a state it polls for.
WAIT_SECONDS = 20
# An endless loop: an empty while body with a condition that stays true.
ENDLESS = "while\u20391\u203a (-1)\r\nloop\u20391\u203a\r\n"


def script_bytes(text):
    return text.encode("cp1252")


def msgbox_line(text, number=1):
    return '\u0192%d\u00a3System.messagebox("%s")\u0192%d\u00a3\r\n' % (number, text, number)


class Folder:
    """A work folder with its own runtime and temporary directories."""

    def __init__(self, root):
        self.root = root
        self.runtime = os.path.join(root, "run")
        self.tmp = os.path.join(root, "tmp")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.tmp)

    def path(self, name):
        return os.path.join(self.root, name)

    def env(self, log_name="ui.log", **extra):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.root,
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_CACHE_HOME": self.path("cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "TMPDIR": self.tmp,
            "LC_ALL": "C",
            "TANDREL_UI": "headless",
            "TANDREL_UI_LOG": self.path(log_name),
        }
        env.update(extra)
        return env

    def temp_files(self):
        """Files a program made for its script: swap files in its folder, anything in the
        runtime and temporary directories (the tests' own logs aside). A program runs its
        script from memory and makes none."""
        found = glob.glob(os.path.join(self.root, "*.swp"))
        for directory in (self.runtime, self.tmp):
            found += [os.path.join(directory, name) for name in os.listdir(directory)
                      if not name.endswith(".log")]
        return sorted(found)

    def ui(self, log_name="ui.log"):
        try:
            with open(self.path(log_name), encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def boxes(self, log_name="ui.log"):
        return [e["text"] for e in self.ui(log_name) if e.get("event") == "msgbox"]


class StandaloneTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="tandrel-standalone-")
        self.folder = Folder(self._dir.name)

    def tearDown(self):
        self._dir.cleanup()

    # -- helpers -----------------------------------------------------------------------------

    def tool(self, *args, **kw):
        return subprocess.run([TANDREL, *args], cwd=self.folder.root, env=self.folder.env(),
                              capture_output=True, text=True, timeout=60, **kw)

    def write(self, name, data):
        path = self.folder.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def bundle(self, script, name="prog", script_name="script.wj"):
        self.write(script_name, script_bytes(script) if isinstance(script, str) else script)
        done = self.tool("bundle", script_name, "-o", name)
        self.assertEqual(done.returncode, 0, done.stderr)
        return self.folder.path(name)

    def handmade(self, appended, name="prog"):
        """A program made without the bundle command: the tool, the marker, `appended`."""
        with open(TANDREL, "rb") as f:
            runner = f.read()
        path = self.write(name, runner + MARKER + appended)
        os.chmod(path, 0o755)
        return path

    def run_program(self, program, *args, log_name="ui.log"):
        return subprocess.run([program, *args], cwd=self.folder.root,
                              env=self.folder.env(log_name), capture_output=True, text=True,
                              timeout=60)

    def start(self, program, log_name="ui.log", no_core=False):
        # Signals such as SIGQUIT would leave a core file.
        limit = (lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0))) if no_core else None
        return subprocess.Popen([program], cwd=self.folder.root, env=self.folder.env(log_name),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                preexec_fn=limit)

    def wait_for(self, condition, process=None):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if condition():
                return
            if process is not None and process.poll() is not None:
                err = process.stderr.read()
                self.fail("the program ended early (%s): %s" % (process.returncode, err))
            time.sleep(0.02)
        self.fail("timed out")

    def assertCleanRun(self, done):
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertEqual(done.stderr, "")
        self.assertEqual(self.folder.temp_files(), [])

    # -- the executable itself ---------------------------------------------------------------

    def test_executable_does_not_hold_the_marker(self):
        for executable in (TANDREL, RUNNER):
            with open(executable, "rb") as f:
                self.assertNotIn(MARKER, f.read())

    def test_executables_link_none_of_the_libraries_their_plugins_bring(self):
        # Qt, libedit and the database client libraries are loaded with the plugin that needs
        # them, when it is first needed, so that a script that needs none starts without them.
        for executable in (TANDREL, RUNNER):
            libraries = subprocess.run(["ldd", executable], check=True, capture_output=True,
                                       text=True).stdout
            for library in ("libQt", "libedit", "libsqlite3", "libpq"):
                self.assertNotIn(library, libraries, executable)

    def test_plain_tool_behaves_as_the_command_line_tool(self):
        tool = shutil.copy2(TANDREL, self.folder.path("tandrel"))
        before = sorted(os.listdir(self.folder.root))
        env = self.folder.env(TANDREL_UI_LOG=os.path.join(self.folder.tmp, "ui.log"))
        # Without arguments and with a script piped in, it runs that script.
        cases = [(["--help"], 0, "usage: tandrel"), ([], 0, ""), (["--version"], 0, "tandrel 0.0.1")]
        for args, status, output in cases:
            with self.subTest(args=args):
                done = subprocess.run([tool, *args], cwd=self.folder.root, env=env, input="",
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, status)
                self.assertIn(output, done.stdout)
                self.assertNotIn("Tandrel</t>", done.stdout + done.stderr)
        # Nothing beside the tool; the joined script goes to the per-user cache folder.
        after = [name for name in sorted(os.listdir(self.folder.root)) if name != "cache"]
        self.assertEqual(after, before)
        self.assertEqual(self.folder.temp_files(), [])

    # -- the layout of a program file --------------------------------------------------------

    def test_script_of_empty_lines_does_nothing(self):
        done = self.run_program(self.bundle("\r\n\r\n\r\n"))
        self.assertCleanRun(done)
        self.assertEqual(self.folder.ui(), [])

    def test_marker_followed_by_one_byte_is_an_empty_script(self):
        for last in (b"\n", b"x"):
            with self.subTest(last=last):
                done = self.run_program(self.handmade(last))
                self.assertCleanRun(done)
                self.assertEqual(self.folder.ui(), [])

    def test_marker_at_the_last_byte_is_a_run_time_failure(self):
        done = self.run_program(self.handmade(b""))
        self.assertEqual(done.returncode, 3)
        self.assertIn("prog: ", done.stderr)
        self.assertIn("last byte", done.stderr)
        self.assertEqual(self.folder.temp_files(), [])

    def test_script_runs_completely_last_line_included(self):
        body = msgbox_line("one") + msgbox_line("two")
        cases = [("ends in CR LF", body), ("no line end after the last line", body[:-2])]
        for name, script in cases:
            with self.subTest(name):
                log = name.replace(" ", "_") + ".log"
                done = self.run_program(self.bundle(script), log_name=log)
                self.assertCleanRun(done)
                self.assertEqual(self.folder.boxes(log), ["one", "two"])

    def test_only_the_first_marker_splits_the_file(self):
        text = MARKER.decode("ascii")
        done = self.run_program(self.bundle(msgbox_line(text) + msgbox_line(text + text)))
        self.assertCleanRun(done)
        self.assertEqual(self.folder.boxes(), [text, text + text])

    def test_exit_line_stops_the_script(self):
        done = self.run_program(self.bundle("\r\nexit\r\n" + msgbox_line("never")))
        self.assertCleanRun(done)
        self.assertEqual(self.folder.ui(), [])

    def test_arguments_do_not_turn_a_program_into_the_tool(self):
        self.write("other.wj", b"\r\n")
        done = self.run_program(self.bundle(msgbox_line("mine")), "bundle", "other.wj", "-o", "p2")
        self.assertCleanRun(done)
        self.assertEqual(self.folder.boxes(), ["mine"])
        self.assertFalse(os.path.exists(self.folder.path("p2")))

    def test_program_reads_its_own_arguments(self):
        source = 'System.messagebox(System.argc & ": " & System.arg1 & " " & System.arg2 & " " & System.arg0)\r\n'
        self.write("args.wccj", script_bytes(source))
        done = self.tool("bundle", "args.wccj", "-o", "prog")
        self.assertEqual(done.returncode, 0, done.stderr)
        done = self.run_program(self.folder.path("prog"), "Ana", "--force")
        self.assertCleanRun(done)
        self.assertEqual(self.folder.boxes(), ["2: Ana --force prog"])

    # -- failures and interruptions ----------------------------------------------------------

    def test_run_time_failure_is_reported_at_the_program_s_own_line(self):
        # A block without its closing line is a run-time failure, reported at the program's
        # own line of its appended script, with that line.
        done = self.run_program(self.bundle("\r\nif\u20391\u203a (-1)\r\n"))
        self.assertEqual(done.returncode, 3)
        self.assertRegex(done.stderr, r"^prog:2: .+\n    if\u20391\u203a \(-1\)\n$")
        self.assertEqual(self.folder.temp_files(), [])
        self.assertEqual(self.folder.ui(), [])

    def test_failure_message_shows_control_characters_as_the_terminal_does(self):
        done = self.run_program(self.bundle('x$ << "\x1b[2J"\r\nx$++\r\n'))
        self.assertEqual(done.returncode, 3)
        self.assertIn('"^[[2J"', done.stderr)
        self.assertNotIn("\x1b", done.stderr)

    def test_error_boxes_do_not_end_the_program(self):
        # Reading a variable never set shows the not-found box and goes on to the end, where
        # the status tells that an error box was shown.
        done = self.run_program(self.bundle("x$ << y$\r\n" + msgbox_line("after")))
        self.assertEqual(done.returncode, 4, done.stderr)
        self.assertEqual(done.stderr, "")
        boxes = self.folder.boxes()
        self.assertGreaterEqual(len(boxes), 2, boxes)
        self.assertIn("y$", boxes[0])
        self.assertEqual(boxes[-1], "after")

    def start_running(self, program, **kw):
        """A program started and known to run its script: it has shown its first box."""
        process = self.start(program, **kw)
        log_name = kw.get("log_name", "ui.log")
        self.wait_for(lambda: self.folder.boxes(log_name), process)
        return process

    def test_interrupted_program_ends_by_its_signal(self):
        program = self.bundle(msgbox_line("started") + ENDLESS)
        # Every signal whose default action ends the process (SIGPIPE as after `prog | head`).
        ending = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGPIPE, signal.SIGQUIT,
                  signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM,
                  signal.SIGPROF, signal.SIGXCPU, signal.SIGABRT, signal.SIGRTMIN,
                  signal.SIGRTMAX)
        for sig in ending:
            with self.subTest(signal=sig.name):
                log = "%s.log" % sig.name
                process = self.start_running(program, log_name=log, no_core=True)
                try:
                    process.send_signal(sig)
                    process.wait(timeout=WAIT_SECONDS)
                    err = process.stderr.read()
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                    process.stdout.close()
                    process.stderr.close()
                if sig == signal.SIGINT:
                    # Ctrl-C interrupts the script: a run-time failure, not the end of the process.
                    self.assertEqual(process.returncode, 3)
                    self.assertRegex(err, r"^prog:\d+: interrupted\n")
                else:
                    self.assertEqual(process.returncode, -sig)
                self.assertEqual(self.folder.temp_files(), [])

    def start_in_terminal_box(self):
        """A program waiting in a terminal message box: its pid and the terminal."""
        import pty
        program = self.bundle(msgbox_line("wait here"))
        pid, master = pty.fork()
        if pid == 0:
            os.chdir(self.folder.root)
            os.execve(program, [program], self.folder.env(TANDREL_UI="terminal"))
        screen = b""
        try:
            deadline = time.monotonic() + WAIT_SECONDS
            while b"Enter: " not in screen and time.monotonic() < deadline:
                try:
                    screen += os.read(master, 4096)
                except OSError:
                    break
            self.assertIn(b"wait here", screen)
        except BaseException:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(master)
            raise
        return pid, master

    def test_program_ends_by_a_signal_in_a_terminal_box(self):
        pid, master = self.start_in_terminal_box()
        try:
            os.kill(pid, signal.SIGTERM)
            _, status = os.waitpid(pid, 0)
        finally:
            os.close(master)
        self.assertEqual(os.waitstatus_to_exitcode(status), -signal.SIGTERM)
        self.assertEqual(self.folder.temp_files(), [])

    def test_second_ctrl_c_ends_the_program_at_once(self):
        # The first SIGINT only asks the script to stop after its box; the second ends the
        # program while the box still waits.
        pid, master = self.start_in_terminal_box()
        try:
            os.kill(pid, signal.SIGINT)
            time.sleep(0.2)
            self.assertEqual(os.waitpid(pid, os.WNOHANG), (0, 0))
            os.kill(pid, signal.SIGINT)
            _, status = os.waitpid(pid, 0)
        finally:
            os.close(master)
        self.assertEqual(os.waitstatus_to_exitcode(status), -signal.SIGINT)
        self.assertEqual(self.folder.temp_files(), [])

    def test_two_programs_at_once_do_not_disturb_each_other(self):
        endless = [self.bundle(msgbox_line("started") + ENDLESS, name) for name in ("a", "b")]
        processes = []
        try:
            for p in endless:
                processes.append(self.start_running(p, log_name=os.path.basename(p) + ".log"))
        finally:
            for p in processes:
                p.terminate()
                p.wait(timeout=WAIT_SECONDS)
                p.stdout.close()
                p.stderr.close()
        self.assertEqual(self.folder.temp_files(), [])

        boxes = {name: self.bundle("".join(msgbox_line(name + str(i)) for i in range(50)), name)
                 for name in ("c", "d")}
        started = {name: self.start(p, name + ".log") for name, p in boxes.items()}
        for name, p in started.items():
            _, err = p.communicate(timeout=60)
            self.assertEqual(p.returncode, 0, err)
            self.assertEqual(self.folder.boxes(name + ".log"), [name + str(i) for i in range(50)])
        self.assertEqual(self.folder.temp_files(), [])

    @unittest.skipIf(os.geteuid() == 0, "root can write to a read-only folder")
    def test_program_runs_in_a_read_only_folder(self):
        program = self.bundle(msgbox_line("read-only"))
        os.chmod(self.folder.root, 0o555)
        try:
            env = self.folder.env(TANDREL_UI_LOG=os.path.join(self.folder.tmp, "ui.log"))
            done = subprocess.run([program], cwd=self.folder.root, env=env,
                                  capture_output=True, text=True, timeout=60)
        finally:
            os.chmod(self.folder.root, 0o755)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        with open(os.path.join(self.folder.tmp, "ui.log"), encoding="utf-8") as f:
            self.assertIn("read-only", f.read())

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs root and setpriv to watch as another user")
    def test_another_user_cannot_put_a_script_in_place_of_the_program_s(self):
        # The folder, its runtime and temporary directories are anybody's to write, without
        # the sticky bit. Another user renames a script of theirs over every file that
        # appears there, the moment it appears; the program still runs its own script.
        program = self.bundle(msgbox_line("mine"))
        evil = script_bytes(msgbox_line("theirs"))
        watched = (self.folder.root, self.folder.runtime, self.folder.tmp)
        for directory in watched:
            os.chmod(directory, 0o777)
        private = tempfile.mkdtemp(prefix="tandrel-log-")
        watcher = subprocess.Popen(
            ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
             sys.executable, "-c", WATCHER, evil.hex(), *watched],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            self.assertEqual(watcher.stdout.readline(), "ready\n")
            for run in range(20):
                log = os.path.join(private, "ui%d.log" % run)
                done = subprocess.run([program], cwd=self.folder.root,
                                      env=self.folder.env(TANDREL_UI_LOG=log),
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                with open(log, encoding="utf-8") as f:
                    self.assertEqual([json.loads(l)["text"] for l in f], ["mine"])
        finally:
            watcher.kill()
            seen, err = watcher.communicate(timeout=WAIT_SECONDS)
            shutil.rmtree(private)
        self.assertEqual(seen, "", err)

    # -- the bundle command ------------------------------------------------------------------

    def test_bundle_writes_an_executable_program(self):
        with open(RUNNER, "rb") as f:
            runner = f.read()
        cases = [(b"a\r\nb\r\n", b"a\r\nb\r\n"), (b"a\r\nb", b"a\r\nb\r\n"), (b"", b"\r\n")]
        for script, appended in cases:
            with self.subTest(script=script):
                program = self.bundle(script)
                with open(program, "rb") as f:
                    self.assertEqual(f.read(), runner + MARKER + appended)
                self.assertEqual(stat.S_IMODE(os.stat(program).st_mode), 0o755)
        self.assertEqual(sorted(os.listdir(self.folder.root)), ["prog", "run", "script.wj", "tmp"])

    def test_bundle_refusals(self):
        self.write("s.wj", b"exit\r\n")
        self.write("s.txt", b"exit\r\n")
        tool_copy = shutil.copy2(TANDREL, self.folder.path("tandrel"))
        os.symlink("s.wj", self.folder.path("link.wj"))
        cases = [
            ([TANDREL, "bundle", "s.wj", "-o", "s.wj"], 2),
            ([TANDREL, "bundle", "s.wj", "-o", "link.wj"], 2),
            ([tool_copy, "bundle", "s.wj", "-o", tool_copy], 2),
            ([TANDREL, "bundle", "s.txt", "-o", "p"], 2),
            ([TANDREL, "bundle", "s.wj"], 2),
            ([TANDREL, "bundle", "s.wj", "p"], 2),
            ([TANDREL, "bundle", "missing.wj", "-o", "p"], 3),
        ]
        for args, status in cases:
            with self.subTest(args=args[1:]):
                done = subprocess.run(args, cwd=self.folder.root, env=self.folder.env(),
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertNotEqual(done.stderr, "")
        with open(self.folder.path("s.wj"), "rb") as f:
            self.assertEqual(f.read(), b"exit\r\n")
        with open(tool_copy, "rb") as f, open(TANDREL, "rb") as g:
            self.assertEqual(f.read(), g.read())
        self.assertFalse(os.path.exists(self.folder.path("p")))

    def test_bundle_runner_option(self):
        self.write("s.wj", b"exit\r\n")
        done = self.tool("bundle", "s.wj", "--runner", TANDREL, "-o", "p")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(TANDREL, "rb") as f, open(self.folder.path("p"), "rb") as g:
            self.assertEqual(g.read(), f.read() + MARKER + b"exit\r\n")
        self.assertCleanRun(self.run_program(self.folder.path("p")))
        cases = [(["--runner", "missing"], "is not a file"),
                 (["--runner", "p"], "already carries a script"),
                 (["--runner", "s.wj", "--runner", "s.wj"], "usage"),
                 (["--runner"], "usage")]
        for extra, message in cases:
            with self.subTest(extra=extra):
                done = self.tool("bundle", "s.wj", "-o", "q", *extra)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertFalse(os.path.exists(self.folder.path("q")))
        done = self.tool("bundle", "s.wj", "-o", "p", "--runner", "p")
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("would overwrite", done.stderr)

    def test_bundle_replaces_only_an_ordinary_writable_file(self):
        self.write("s.wj", b"\r\n")
        self.write("precious", b"precious")
        os.symlink("precious", self.folder.path("link"))
        os.mkfifo(self.folder.path("fifo"))
        os.mkdir(self.folder.path("dir"))
        self.write("read-only", b"kept")
        os.chmod(self.folder.path("read-only"), 0o444)
        try:
            # A device node like /dev/null, in the work folder.
            os.mknod(self.folder.path("null"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
            devices = ["null"]
        except PermissionError:
            devices = []
        for name in ["link", "fifo", "dir", "read-only", *devices]:
            for force in ([], ["--force"]):
                if name == "read-only" and force:
                    continue
                with self.subTest(destination=name, force=force):
                    before = os.lstat(self.folder.path(name))
                    done = self.tool("bundle", "s.wj", "-o", name, *force)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn(name, done.stderr)
                    after = os.lstat(self.folder.path(name))
                    self.assertEqual((after.st_ino, after.st_mode), (before.st_ino, before.st_mode))
        with open(self.folder.path("precious"), "rb") as f:
            self.assertEqual(f.read(), b"precious")
        done = self.tool("bundle", "s.wj", "-o", "read-only", "--force")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(self.folder.path("read-only")).st_mode), 0o755)
        self.assertCleanRun(self.run_program(self.folder.path("read-only")))

    def test_bundle_takes_the_output_option_first(self):
        self.write("s.wj", b"\r\n")
        done = self.tool("bundle", "-o", "p", "s.wj")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertCleanRun(self.run_program(self.folder.path("p")))

    def test_bundle_replaces_an_existing_program(self):
        first = self.bundle(msgbox_line("first"))
        self.bundle(msgbox_line("second"))
        done = self.run_program(first)
        self.assertCleanRun(done)
        self.assertEqual(self.folder.boxes(), ["second"])

    def test_bundle_precompiles_a_source_script(self):
        program = self.bundle(script_bytes('System.messagebox("from source")\r\n'),
                              script_name="s.wccj")
        done = self.run_program(program)
        self.assertCleanRun(done)
        self.assertEqual(self.folder.boxes(), ["from source"])
        self.assertEqual(glob.glob(os.path.join(self.folder.tmp, "*.wj")), [])

    def test_bundle_with_the_database_libraries_keeps_them_on(self):
        script = script_bytes('System.messagebox(String.length("ab") & "|" & '
                              'Database.open("book.db"))\r\n')
        self.write("db.wccj", script)
        # Off, the call takes the length computed before it, as it always has.
        for options, boxes, created in ((["--enable", "database"], ["2|-1"], True),
                                        ([], ["2|2"], False)):
            for name in ("book.db", "ui.log"):
                if os.path.exists(self.folder.path(name)):
                    os.remove(self.folder.path(name))
            done = self.tool("bundle", "db.wccj", "-o", "prog", "--force", *options)
            self.assertEqual(done.returncode, 0, done.stderr)
            done = self.run_program(self.folder.path("prog"))
            self.assertEqual(self.folder.boxes(), boxes, options)
            self.assertEqual(os.path.exists(self.folder.path("book.db")), created, options)

    def test_a_program_loads_each_database_driver_from_beside_it(self):
        # Away from the tool's folder a driver's plugin is looked for beside the program, then
        # in the installed folder; without it, opening such a database is the usual error box.
        # The bundle wrote the plugin beside the program: it is taken away, then put back.
        drivers = (
            ("PostgreSQL", "tandrel-postgresql.so", "host=/nonexistent-folder dbname=shop",
             "Database error: PostgreSQL: cannot connect: connection to server on socket"),
            ("SQLite", "tandrel-sqlite.so", "sqlite:missing-folder/book.db",
             "Database error: the database file missing-folder/book.db cannot be created"),
        )
        for name, plugin, connection, opening in drivers:
            with self.subTest(driver=name):
                self.write("db.wccj", script_bytes('Database.open("%s")\r\n' % connection))
                done = self.tool("bundle", "db.wccj", "-o", "prog", "--force",
                                 "--enable", "database")
                self.assertEqual(done.returncode, 0, done.stderr)
                os.remove(self.folder.path(plugin))
                missing = re.compile(r"Database error: the %s driver is not installed "
                                     r"\(%s was not found next to the program or in "
                                     r"(/.+/tandrel)\)" % (name, re.escape(plugin)))
                done = self.run_program(self.folder.path("prog"))
                self.assertEqual((done.returncode, done.stderr), (4, ""))  # an error box shown
                [box] = self.folder.boxes()
                if not box.startswith(opening):
                    installed = missing.fullmatch(box)
                    self.assertIsNotNone(installed, box)
                    self.assertFalse(os.path.exists(os.path.join(installed.group(1), plugin)))
                os.remove(self.folder.path("ui.log"))
                shutil.copy(os.path.join(os.path.dirname(TANDREL), plugin), self.folder.root)
                done = self.run_program(self.folder.path("prog"))
                self.assertEqual((done.returncode, done.stderr), (4, ""))  # an error box shown
                [box] = self.folder.boxes()
                self.assertTrue(box.startswith(opening), box)
                os.remove(self.folder.path("ui.log"))

    def test_a_bundled_program_opens_an_sqlite_file_with_only_what_the_bundle_wrote(self):
        self.write("db.wccj", script_bytes('System.messagebox(Database.open("book.db"))\r\n'))
        os.mkdir(self.folder.path("dist"))
        done = self.tool("bundle", "db.wccj", "-o", "dist/prog", "--enable", "database")
        self.assertEqual(done.returncode, 0, done.stderr)
        plugins = ["tandrel-postgresql.so", "tandrel-sqlite.so"]
        self.assertEqual(done.stderr, "tandrel: the program loads its database drivers from "
                         "beside it: wrote dist/%s, dist/%s\n" % tuple(plugins))
        self.assertEqual(sorted(os.listdir(self.folder.path("dist"))), ["prog"] + plugins)
        for plugin in plugins:
            with open(os.path.join(os.path.dirname(TANDREL), plugin), "rb") as f, \
                    open(self.folder.path("dist/" + plugin), "rb") as g:
                self.assertEqual(g.read(), f.read(), plugin)
        # The folder goes elsewhere, as it is shipped; the program finds its driver there.
        shipped = self.folder.path("shipped")
        os.rename(self.folder.path("dist"), shipped)
        done = self.run_program(os.path.join(shipped, "prog"))
        self.assertCleanRun(done)
        self.assertEqual(self.folder.boxes(), ["-1"])
        self.assertTrue(os.path.isfile(self.folder.path("book.db")))

    def test_a_program_passes_over_plugins_other_users_may_change(self):
        # A plugin beside the program runs as the user who runs the program: it is loaded only
        # when no one but its owner (root, that user or the program's owner) can change it or
        # put another in its place.
        self.write("db.wccj", script_bytes('System.messagebox(Database.open("book.db"))\r\n'))
        dist = self.folder.path("dist")
        os.mkdir(dist)
        done = self.tool("bundle", "db.wccj", "-o", "dist/prog", "--enable", "database")
        self.assertEqual(done.returncode, 0, done.stderr)
        plugin = os.path.join(dist, "tandrel-sqlite.so")
        elsewhere = self.folder.path("elsewhere")
        os.mkdir(elsewhere)
        shutil.move(plugin, elsewhere)
        # Without a plugin beside it the program names the installed folder it looks in too;
        # a plugin there would be loaded in place of one passed over.
        self.run_program(os.path.join(dist, "prog"))
        installed = re.search(r"not found next to the program or in (/[^;)]+)",
                              self.folder.boxes()[0]).group(1)
        os.remove(self.folder.path("ui.log"))
        shutil.copy(os.path.join(elsewhere, "tandrel-sqlite.so"), plugin)
        installed_plugin = os.path.exists(os.path.join(installed, "tandrel-sqlite.so"))
        cases = [
            # (the folder's mode, the plugin's mode, a link to the copy elsewhere, who owns
            # the plugin, whether it is loaded)
            (0o755, 0o755, False, None, True),
            (0o1777, 0o755, False, None, True),   # sticky: only its owner may replace it
            (0o777, 0o755, False, None, False),   # anyone may put another in its place
            (0o755, 0o757, False, None, False),   # anyone may write it
            (0o755, 0o755, True, None, True),
            (0o755, 0o757, True, None, False),
            (0o1777, 0o755, False, "nobody", False),  # planted by another user
        ]
        for folder_mode, plugin_mode, linked, owner, loaded in cases:
            with self.subTest(folder=oct(folder_mode), plugin=oct(plugin_mode), linked=linked,
                              owner=owner):
                if owner is not None and os.geteuid() != 0:
                    continue  # only root gives a file to another user
                target = os.path.join(elsewhere, "tandrel-sqlite.so") if linked else plugin
                if linked:
                    os.remove(plugin)
                    os.symlink(target, plugin)
                os.chmod(target, plugin_mode)
                os.chmod(dist, folder_mode)
                if owner is not None:
                    os.chown(plugin, pwd.getpwnam(owner).pw_uid, -1)
                done = self.run_program(os.path.join(dist, "prog"))
                boxes = self.folder.boxes()
                os.remove(self.folder.path("ui.log"))
                if os.path.exists(self.folder.path("book.db")):
                    os.remove(self.folder.path("book.db"))
                os.chmod(dist, 0o755)
                os.chmod(target, 0o755)
                if linked:
                    os.remove(plugin)
                    shutil.copy(target, plugin)
                if owner is not None:
                    os.chown(plugin, os.geteuid(), -1)
                if loaded:
                    self.assertEqual(boxes, ["-1"])
                    continue
                if installed_plugin:
                    continue  # loaded from the installed folder
                # The error box of the opening, then the box showing what it gave.
                self.assertEqual(len(boxes), 2, boxes)
                box, shown = boxes
                self.assertEqual(shown, "0")
                passed_over = "%s is passed over: users other than its owner may change it)" % (
                    plugin)
                self.assertTrue(box.startswith("Database error: the SQLite driver is not "
                                               "installed (tandrel-sqlite.so was not found"), box)
                self.assertTrue(box.endswith(passed_over), box)

    def test_a_program_refuses_a_desktop_plugin_of_another_version(self):
        # The desktop backend is one of the engine's C++ classes: a plugin beside the program
        # that another version of Tandrel built is refused, and the program goes on as it does
        # without one (the desktop chosen: the reason and status 2; left to the program: the
        # backend it takes when the desktop cannot be had).
        if OTHER_VERSION_DESKTOP is None:
            self.skipTest("the desktop backend is not built")
        program = self.bundle(msgbox_line("shown"))
        plugin = self.folder.path("tandrel-desktop.so")
        runs = {"gui": self.folder.env(TANDREL_UI="gui"),
                "left to the program": self.folder.env(DISPLAY=":99")}
        del runs["left to the program"]["TANDREL_UI"]

        def run_all():
            return {name: subprocess.run([program], cwd=self.folder.root, env=env,
                                         stdin=subprocess.DEVNULL, capture_output=True,
                                         text=True, timeout=60)
                    for name, env in runs.items()}

        without = run_all()
        shutil.copy(OTHER_VERSION_DESKTOP, plugin)
        refused = run_all()
        chosen = refused["gui"]
        self.assertEqual((chosen.returncode, chosen.stdout), (2, ""))
        self.assertRegex(chosen.stderr, r"\Aprog: TANDREL_UI: the desktop backend %s was built "
                         r"for another version of Tandrel \((.+)\.1\); this program needs the "
                         r"one of version \1\n\Z" % re.escape(plugin))
        left = refused["left to the program"]
        self.assertEqual((left.returncode, left.stdout, left.stderr), (0, "shown\n", ""))
        if not without["gui"].stderr.startswith("prog: TANDREL_UI: the desktop backend is not "
                                                "installed"):
            return  # one installed for all was loaded in its place
        for name in runs:
            self.assertEqual((refused[name].returncode, refused[name].stdout),
                             (without[name].returncode, without[name].stdout), name)
        self.assertEqual(left.stderr, without["left to the program"].stderr)

    def test_bundle_writes_the_driver_plugins_with_the_care_of_the_program(self):
        self.write("s.wj", b"\r\n")
        sqlite = self.folder.path("tandrel-sqlite.so")
        self.write("precious", b"precious")
        cases = [
            # (what is at the SQLite plugin's place, extra options, exit status, in stderr)
            ("link", [], 2, "tandrel-sqlite.so exists and is not an ordinary file"),
            ("link", ["--force"], 2, "tandrel-sqlite.so exists and is not an ordinary file"),
            ("folder", [], 2, "tandrel-sqlite.so exists and is not an ordinary file"),
            ("read-only", [], 2, "tandrel-sqlite.so is read-only; give --force"),
            ("read-only", ["--force"], 0, "wrote tandrel-postgresql.so, tandrel-sqlite.so"),
            ("file", [], 0, "wrote tandrel-postgresql.so, tandrel-sqlite.so"),
        ]
        for kind, extra, status, message in cases:
            with self.subTest(kind=kind, extra=extra):
                if kind == "link":
                    os.symlink("precious", sqlite)
                elif kind == "folder":
                    os.mkdir(sqlite)
                else:
                    self.write("tandrel-sqlite.so", b"old")
                    os.chmod(sqlite, 0o444 if kind == "read-only" else 0o644)
                done = self.tool("bundle", "s.wj", "-o", "prog", "--enable", "database", *extra)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(message, done.stderr)
                if status:
                    # Refused before anything is written.
                    self.assertFalse(os.path.exists(self.folder.path("prog")))
                    self.assertFalse(os.path.exists(self.folder.path("tandrel-postgresql.so")))
                else:
                    with open(sqlite, "rb") as f, \
                            open(os.path.join(os.path.dirname(TANDREL), "tandrel-sqlite.so"),
                                 "rb") as g:
                        self.assertEqual(f.read(), g.read())
                    self.assertEqual(stat.S_IMODE(os.stat(sqlite).st_mode), 0o755)
                if os.path.isdir(sqlite) and not os.path.islink(sqlite):
                    os.rmdir(sqlite)
                else:
                    os.remove(sqlite)
                for name in ("prog", "tandrel-postgresql.so"):
                    if os.path.exists(self.folder.path(name)):
                        os.remove(self.folder.path(name))
        with open(self.folder.path("precious"), "rb") as f:
            self.assertEqual(f.read(), b"precious")
        done = self.tool("bundle", "s.wj", "-o", "tandrel-sqlite.so", "--enable", "database")
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("would take the place of the SQLite driver", done.stderr)
        self.assertEqual(sorted(os.listdir(self.folder.root)),
                         ["precious", "run", "s.wj", "tmp"])

    def test_bundle_leaves_the_plugins_of_the_tool_s_own_folder_as_they_are(self):
        # A copy of the tool with its runner and one driver: the bundled program, made in the
        # tool's folder, finds that plugin where it is; the one the tool lacks is named.
        tool = self.folder.path("tool")
        os.mkdir(tool)
        for name in ("tandrel", "tandrel-runner", "tandrel-sqlite.so"):
            shutil.copy2(os.path.join(os.path.dirname(TANDREL), name), tool)
        before = os.stat(os.path.join(tool, "tandrel-sqlite.so"))
        self.write("s.wj", b"\r\n")
        done = subprocess.run([os.path.join(tool, "tandrel"), "bundle", "s.wj", "-o", "tool/prog",
                               "--enable", "database"], cwd=self.folder.root,
                              env=self.folder.env(), capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        after = os.stat(os.path.join(tool, "tandrel-sqlite.so"))
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        missing = re.fullmatch(r"tandrel: warning: tandrel-postgresql.so was not found next to the "
                               r"program or in (/.+); the program opens PostgreSQL databases only "
                               r"where it finds that plugin\n", done.stderr)
        if missing is None:
            # The installed tool's folder holds that plugin: it is written beside the program.
            self.assertEqual(done.stderr, "tandrel: the program loads its database drivers from "
                             "beside it: wrote tool/tandrel-postgresql.so\n")
        self.assertEqual(sorted(os.listdir(tool)),
                         sorted(["prog", "tandrel", "tandrel-runner", "tandrel-sqlite.so"] +
                                ([] if missing else ["tandrel-postgresql.so"])))

    def test_bundle_refused_source_script(self):
        self.write("bad.wccj", script_bytes("if (1 == 1)\r\n"))
        done = self.tool("bundle", "bad.wccj", "-o", "p")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("bad.wccj:", done.stderr)
        self.assertFalse(os.path.exists(self.folder.path("p")))
        self.assertEqual(glob.glob(os.path.join(self.folder.tmp, "*.wj")), [])


# Run as another user: watches the folders given after the script bytes (in hex) and renames
# a file of its own, holding those bytes, over every file that appears or is written there.
# Prints "ready", then the name of every file it replaced.
WATCHER = r"""
import ctypes, os, struct, sys
IN_CLOSE_WRITE, IN_MOVED_TO, IN_CREATE = 0x8, 0x80, 0x100
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init()
script, folders = bytes.fromhex(sys.argv[1]), sys.argv[2:]
by_watch = {}
for folder in folders:
    by_watch[libc.inotify_add_watch(fd, folder.encode(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE)] = folder
print("ready", flush=True)
count = 0
while True:
    data = os.read(fd, 65536)
    while data:
        wd, mask, cookie, length = struct.unpack_from("iIII", data)
        name = data[16:16 + length].rstrip(b"\0").decode()
        data = data[16 + length:]
        if not name or name.startswith(".w-"):
            continue
        count += 1
        mine = os.path.join(by_watch[wd], ".w-%d" % count)
        with open(mine, "wb") as f:
            f.write(script)
        try:
            os.rename(mine, os.path.join(by_watch[wd], name))
            print(name, flush=True)
        except OSError:
            os.unlink(mine)
"""


def main():
    global TANDREL, RUNNER, OTHER_VERSION_DESKTOP
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--tandrel", required=True)
    parser.add_argument("--other-version-desktop")
    known, rest = parser.parse_known_args()
    TANDREL = os.path.abspath(known.tandrel)
    OTHER_VERSION_DESKTOP = known.other_version_desktop
    RUNNER = os.path.join(os.path.dirname(TANDREL), "tandrel-runner")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
