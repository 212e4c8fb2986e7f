#!/usr/bin/env python3
"""Builds the Debian packages with dpkg-buildpackage from a copy of the source tree, checks
them with lintian, their file lists and their relations, then installs them in steps: the tool
package alone (it runs a script, and says that each plugin it lacks is not installed), then one
driver, then all; uses every one of them (runs and bundles a script, opens databases through
the drivers, edits a line at the prompt, builds a host with pkg-config and CMake, imports the
Python module, opens a script in Vim), purges them and finds nothing of theirs left, and a
program bundled with the Database libraries still opens databases through the plugins the
bundle wrote beside it.

Installing needs root; the packages are purged at the end even when a check fails, and the
test leaves a machine alone that already has one of them installed. Package operations wait
for the dpkg lock, and a lock of this test keeps two runs of it from installing at once.

usage: deb_test.py --source SOURCE_DIR --version VERSION --packages FOLDER [unittest options]
"""
import argparse
import fcntl
import glob
import json
import os
import shutil
import subprocess
import sys
import unittest

from package_support import WorkFolderTest, run

SOURCE = VERSION = PACKAGES_DIR = None
HERE = os.path.dirname(os.path.abspath(__file__))
HOST_OUTPUT = "[TandrelDLL] Hello, world!\nn% = 42\n2+3*4 = 14\n"
# Debian's own tools, with a plain PATH: the packages are built and used with the system's
# Python and compilers, never with a Python of the user's own that comes first on PATH.
DEBIAN_ENV = dict(os.environ, PATH="/usr/sbin:/usr/bin:/sbin:/bin", LC_ALL="C.UTF-8",
                  DEBIAN_FRONTEND="noninteractive",
                  DEB_BUILD_OPTIONS="parallel=4 noautodbgsym nocheck")
for name in ("TANDREL_LIBRARY", "PYTHONPATH", "PYTHONHOME", "VIRTUAL_ENV", "PKG_CONFIG_PATH"):
    DEBIAN_ENV.pop(name, None)
ARCH_DIR = "usr/lib/" + subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"],
                                       capture_output=True, text=True).stdout.strip()
# Each package: its Section and files it must hold (shell patterns, from the root).
PACKAGES = {
    "tandrel": ("interpreters", ["usr/bin/tandrel", ARCH_DIR + "/tandrel/tandrel-runner",
                                 "usr/share/man/man1/tandrel.1.gz",
                                 "usr/share/man/man7/tandrel-language.7.gz",
                                 "usr/share/doc/tandrel/examples/hello.wccj",
                                 "usr/share/doc/tandrel/changelog.gz",
                                 "usr/share/doc/tandrel/copyright"]),
    "tandrel-desktop": ("interpreters", [ARCH_DIR + "/tandrel/tandrel-desktop.so"]),
    "tandrel-line-editor": ("interpreters", [ARCH_DIR + "/tandrel/tandrel-line-editor.so"]),
    "tandrel-sqlite": ("interpreters", [ARCH_DIR + "/tandrel/tandrel-sqlite.so"]),
    "tandrel-postgresql": ("interpreters", [ARCH_DIR + "/tandrel/tandrel-postgresql.so"]),
    "libtandrel-c0": ("libs", [ARCH_DIR + "/libtandrel-c.so.0"]),
    "libtandrel-dev": ("libdevel", ["usr/include/tandrel/engine.h", "usr/include/tandrel/tandrel.h",
                                    ARCH_DIR + "/libtandrel.a", ARCH_DIR + "/libtandrel-c.so",
                                    ARCH_DIR + "/pkgconfig/tandrel.pc",
                                    ARCH_DIR + "/pkgconfig/tandrel-c.pc",
                                    ARCH_DIR + "/cmake/Tandrel/TandrelConfig.cmake",
                                    "usr/share/doc/libtandrel-dev/examples/embedding/host.cpp"]),
    "python3-tandrel": ("python", ["usr/lib/python3/dist-packages/tandrel/__init__.py",
                                   "usr/lib/python3/dist-packages/tandrel/py.typed",
                                   "usr/lib/python3/dist-packages/tandrel-%s.dist-info/METADATA"]),
    "vim-tandrel": ("editors", ["usr/share/vim-tandrel/syntax/tandrel.vim",
                                "usr/share/vim/vimfiles/pack/dist-bundle/start/tandrel"]),
}
# Each plugin's package and the library it alone brings in; the tool package depends on none.
PLUGIN_LIBRARIES = {"tandrel-desktop": "libqt6widgets6", "tandrel-line-editor": "libedit2",
                    "tandrel-sqlite": "libsqlite3-0", "tandrel-postgresql": "libpq5"}
# What running scripts must never leave in a folder the packages install into.
LEFTOVER_MARKS = ("swap", "tandrel", ".wj", ".wccj")
TIMEOUT = 300


def debian(args, **kwargs):
    return run(args, env=kwargs.pop("env", DEBIAN_ENV), timeout=TIMEOUT, **kwargs)


def apt_get(*args):
    """apt-get, waiting for the dpkg lock another user of the machine may hold."""
    return debian(["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=%d" % TIMEOUT] + list(args))


def copy_source(destination):
    """The source tree without build folders, version control or earlier package builds."""
    def ignored(folder, names):
        top = os.path.samefile(folder, SOURCE)
        return [n for n in names if n in (".git", "__pycache__", "node_modules", ".pybuild")
                or top and (n.startswith(("build", "obj-")) or n == "compile_commands.json")]
    shutil.copytree(SOURCE, destination, ignore=ignored, symlinks=True)


def compiler_cache():
    """ccache for the package build, when installed: the build is made in the same folder every
    time, so that all but the first build of a build tree take their objects from the cache."""
    if not shutil.which("ccache", path=DEBIAN_ENV["PATH"]):
        return {}
    return {"CMAKE_C_COMPILER_LAUNCHER": "ccache", "CMAKE_CXX_COMPILER_LAUNCHER": "ccache",
            "CCACHE_DIR": PACKAGES_DIR + "-ccache", "CCACHE_MAXSIZE": "1G"}


class DebianPackages(WorkFolderTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        shutil.rmtree(PACKAGES_DIR, ignore_errors=True)
        source = os.path.join(PACKAGES_DIR, "tandrel")
        copy_source(source)
        for folder in glob.glob(os.path.join(source, "debian", "*", "")):
            if os.path.basename(folder.rstrip("/")) != "source":
                shutil.rmtree(folder)
        try:
            debian(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=source,
                   env=dict(DEBIAN_ENV, **compiler_cache()))
        except subprocess.CalledProcessError as failure:
            raise AssertionError("dpkg-buildpackage failed:\n" + failure.stdout[-6000:]
                                 + failure.stderr[-3000:]) from None
        cls.debs = {}
        for name in PACKAGES:
            found = glob.glob(os.path.join(PACKAGES_DIR, "%s_%s_*.deb" % (name, VERSION)))
            if found:
                cls.debs[name] = found[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(PACKAGES_DIR, ignore_errors=True)
        super().tearDownClass()

    def test_every_package_is_built(self):
        changelog = os.path.join(SOURCE, "debian", "changelog")
        self.assertEqual(debian(["dpkg-parsechangelog", "-l", changelog, "-S", "Version"]).stdout
                         .strip(), VERSION, "debian/changelog needs an entry for this version")
        self.assertEqual(sorted(self.debs), sorted(PACKAGES))
        self.assertEqual(glob.glob(os.path.join(PACKAGES_DIR, "*-dbgsym_*.deb")), [])

    def test_lintian_reports_nothing(self):
        # Errors and warnings fail; an override needs its reason in debian/*.lintian-overrides.
        done = subprocess.run(["lintian", "--fail-on", "error,warning"] + sorted(self.debs.values()),
                              env=DEBIAN_ENV, capture_output=True, text=True, timeout=TIMEOUT)
        tags = [line for line in done.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(tags, [])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        for overrides in glob.glob(os.path.join(SOURCE, "debian", "*lintian-overrides")):
            with open(overrides) as f:
                lines = [line.strip() for line in f if line.strip()]
            for before, line in zip([""] + lines, lines):
                with self.subTest(overrides=os.path.basename(overrides), line=line):
                    self.assertTrue(line.startswith("#") or before.startswith("#"),
                                    "an override without its reason in a comment above it")

    def test_sections_and_file_lists(self):
        for name, (section, patterns) in PACKAGES.items():
            deb = self.debs[name]
            with self.subTest(package=name):
                self.assertEqual(debian(["dpkg-deb", "-f", deb, "Section"]).stdout.strip(),
                                 section)
                files = {line.split()[5].lstrip(".").lstrip("/")
                         for line in debian(["dpkg-deb", "-c", deb]).stdout.splitlines()}
                for pattern in patterns:
                    self.assertIn(pattern.replace("%s", VERSION), files)

    def test_dependencies_and_the_ldconfig_trigger(self):
        def field(name, field_name):
            return debian(["dpkg-deb", "-f", self.debs[name], field_name]).stdout
        def depends(name):
            return field(name, "Depends")
        tool = [relation.split()[0] for relation in depends("tandrel").split(",")]
        self.assertTrue(set(tool) <= {"libc6", "libstdc++6", "libgcc-s1"}, tool)
        for plugin, library in PLUGIN_LIBRARIES.items():
            with self.subTest(plugin=plugin):
                self.assertIn("tandrel (= %s)" % VERSION, depends(plugin))
                self.assertIn(library, depends(plugin))
                self.assertEqual(field(plugin, "Enhances").strip(), "tandrel")
        self.assertEqual(field("tandrel", "Recommends").strip(), "tandrel-line-editor")
        suggested = {s.strip() for s in field("tandrel", "Suggests").split(",")}
        self.assertTrue({"tandrel-desktop", "tandrel-sqlite", "tandrel-postgresql"} <= suggested,
                        suggested)
        self.assertIn("libtandrel-c0 (= %s)" % VERSION, depends("libtandrel-dev"))
        self.assertIn("libtandrel-c0", depends("python3-tandrel"))
        self.assertIn("python3", depends("python3-tandrel"))
        triggers = debian(["dpkg-deb", "--info", self.debs["libtandrel-c0"], "triggers"]).stdout
        self.assertIn("activate-noawait ldconfig", triggers)

    def test_installed_purged_and_nothing_left(self):
        if os.geteuid() != 0:
            self.skipTest("installing packages needs root")
        installed = [name for name in PACKAGES if subprocess.run(
            ["dpkg-query", "-W", "-f=${Status}", name], capture_output=True,
            text=True).stdout.startswith("install ok")]
        if installed:
            self.skipTest("already installed here, left alone: " + " ".join(installed))
        with open(os.path.join("/run/lock", "tandrel-deb-test.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            folders = self.folders_of_the_packages()
            before = {folder: self.marked_entries(folder) for folder in folders}
            files = []
            try:
                apt_get("install", "--no-install-recommends", self.debs["tandrel"])
                self.use_the_tool_without_its_plugins()
                apt_get("install", "--no-install-recommends", self.debs["tandrel-sqlite"])
                self.assertEqual(self.database_boxes(["tandrel", "--enable", "database", "run",
                                                     self.database_script()]),
                                 [self.not_installed("PostgreSQL", "tandrel-postgresql.so"), "-1"])
                apt_get("install", "--no-install-recommends", *sorted(self.debs.values()))
                for name in PACKAGES:
                    files += debian(["dpkg-query", "-L", name]).stdout.split("\n")
                self.use_the_installed_packages()
            finally:
                apt_get("purge", *PACKAGES)
            # With every package gone, the program bundled with the Database libraries opens
            # databases through the plugins the bundle wrote beside it.
            self.assertDatabasesOpen(self.database_boxes([os.path.join(self.work, "db")]))
            left = [f for f in files if f not in ("", "/.") and os.path.lexists(f)
                    and not self.owned(f)]
            self.assertEqual(left, [], "files of the packages left after purging")
            for folder in folders:
                with self.subTest(folder=folder):
                    self.assertEqual(self.marked_entries(folder), before[folder])

    def folders_of_the_packages(self):
        folders = set()
        for deb in self.debs.values():
            for line in debian(["dpkg-deb", "-c", deb]).stdout.splitlines():
                path = "/" + line.split()[5].lstrip(".").lstrip("/")
                folders.add(path if line.startswith("d") else os.path.dirname(path))
        return sorted(f for f in folders if f != "/")

    @staticmethod
    def marked_entries(folder):
        if not os.path.isdir(folder):
            return []
        return sorted(n for n in os.listdir(folder) if any(m in n for m in LEFTOVER_MARKS))

    @staticmethod
    def owned(path):
        """A path that another installed package still holds (a shared folder such as /usr/bin)."""
        return subprocess.run(["dpkg-query", "-S", path], capture_output=True).returncode == 0

    def headless(self, log_name="ui.log"):
        """The environment of a script run here: boxes logged to LOG_NAME in the work folder."""
        return dict(DEBIAN_ENV, TANDREL_UI="headless", HOME=self.work,
                    TANDREL_UI_LOG=os.path.join(self.work, log_name))

    def use_the_tool_without_its_plugins(self):
        """The tool package alone runs scripts; each feature of a plugin package it lacks says so."""
        env = self.headless()
        script = shutil.copy("/usr/share/doc/tandrel/examples/hello.wccj", self.work)
        debian(["tandrel", "run", script], env=env)
        with open(env["TANDREL_UI_LOG"]) as f:
            self.assertEqual(f.read().count('"text":"Hello, world!"'), 1)
        os.remove(env["TANDREL_UI_LOG"])
        self.assertEqual(self.database_boxes(["tandrel", "--enable", "database", "run",
                                                     self.database_script()]),
                         [self.not_installed("PostgreSQL", "tandrel-postgresql.so"),
                          self.not_installed("SQLite", "tandrel-sqlite.so"), "0"])
        repl = self.repl_on_a_terminal(env)
        self.assertIn("42", repl)
        self.assertIn("tandrel: line editing is off: the line editor is not installed "
                      "(tandrel-line-editor.so was not found", repl)

    @staticmethod
    def not_installed(driver, plugin):
        return ("Database error: the %s driver is not installed (%s was not found next to the "
                "program or in /%s/tandrel)" % (driver, plugin, ARCH_DIR))

    def repl_on_a_terminal(self, env):
        """What the repl shows on a terminal (script's pseudo-terminal) while it works out 6*7."""
        return debian(["script", "-qec", "tandrel --ui headless repl", "/dev/null"],
                      input="6*7\n:quit\n", cwd=self.work, env=env).stdout

    def database_script(self):
        """A script that opens a PostgreSQL database where no server is, then shows what
        opening the SQLite file book.db gives."""
        script = os.path.join(self.work, "db.wccj")
        with open(script, "wb") as f:
            f.write(b'Database.open("host=/nonexistent-folder dbname=shop")\r\n'
                    b'System.messagebox(Database.open("book.db"))\r\n')
        return script

    def database_boxes(self, command):
        """The boxes COMMAND shows, run in the work folder, which ends after an error box;
        the SQLite file it made is removed."""
        env = self.headless("db.log")
        done = subprocess.run(command, cwd=self.work, env=env, capture_output=True, text=True,
                              timeout=TIMEOUT)
        self.assertEqual(done.returncode, 4, done.stderr)  # an error box was shown
        with open(env["TANDREL_UI_LOG"]) as f:
            events = [json.loads(line) for line in f]
        os.remove(env["TANDREL_UI_LOG"])
        if os.path.exists(os.path.join(self.work, "book.db")):
            os.remove(os.path.join(self.work, "book.db"))
        return [e["text"] for e in events if e.get("event") == "msgbox"]

    def use_the_installed_packages(self):
        script = shutil.copy("/usr/share/doc/tandrel/examples/hello.wccj", self.work)
        env = self.headless()
        log = env["TANDREL_UI_LOG"]
        self.assertEqual(debian(["tandrel", "--version"]).stdout, "tandrel %s\n" % VERSION)
        debian(["tandrel", "run", script], env=env)
        program = os.path.join(self.work, "hello")
        debian(["tandrel", "bundle", script, "-o", program], env=env)
        self.assertBundledFrom(program, "/%s/tandrel/tandrel-runner" % ARCH_DIR)
        debian([program], env=env)
        with open(log) as f:
            self.assertEqual(f.read().count('"text":"Hello, world!"'), 2)
        self.use_the_installed_database_drivers(env)
        repl = self.repl_on_a_terminal(env)
        self.assertIn("42", repl)
        self.assertNotIn("line editing is off", repl)

        example = "/usr/share/doc/libtandrel-dev/examples/embedding"
        flags = debian(["pkg-config", "--cflags", "--libs", "tandrel"]).stdout.split()
        host = os.path.join(self.work, "host")
        debian(["c++", "-std=c++20", example + "/host.cpp", "-o", host] + flags)
        self.assertEqual(debian([host], cwd=self.work, env=env).stdout, HOST_OUTPUT)
        host_build = os.path.join(self.work, "host-cmake")
        debian(["cmake", "-S", example, "-B", host_build, "-G", "Ninja"])
        debian(["cmake", "--build", host_build])
        self.assertEqual(debian([os.path.join(host_build, "tandrel_embedding_example")],
                                cwd=self.work, env=env).stdout, HOST_OUTPUT)
        c_flags = debian(["pkg-config", "--cflags", "--libs", "tandrel-c"]).stdout.split()
        c_host = os.path.join(self.work, "c-host")
        debian(["cc", "-std=c99", os.path.join(HERE, "..", "bindings", "c_interface_test.c"),
                "-o", c_host] + c_flags)
        c_log = os.path.join(self.work, "c-host.log")
        debian([c_host, c_log], cwd=self.work, env=dict(env, TANDREL_UI_LOG=c_log))

        python = debian(["python3", "-c", "import tandrel; e = tandrel.Engine(); "
                         "print(e.eval_source('Numeric.sqr(16)'))"], cwd=self.work, env=env)
        self.assertEqual(python.stdout, "4\n")
        # The module's engines find the installed database drivers.
        python = debian(["python3", "-c", "import tandrel; e = tandrel.Engine(); "
                         "e.set_database_libraries(); "
                         "print(e.eval_source('Database.open(\"sqlite::memory:\")'))"],
                        cwd=self.work, env=env)
        self.assertEqual(python.stdout, "-1\n")

        # Silent Ex mode loads no plugins unless asked to; the addon is a start package.
        vim = debian(["vim", "-N", "-u", "DEFAULTS", "-i", "NONE", "-es",
                      "--cmd", "set loadplugins", "-c",
                      "0put =&filetype.' '.&fileformat", "-c", "1print", "-c", "qa!", script],
                     env=env)
        self.assertEqual(vim.stdout.strip(), "tandrel dos")

    def assertDatabasesOpen(self, boxes):
        """The boxes of the database script where both drivers are had."""
        self.assertEqual(len(boxes), 2, boxes)
        self.assertTrue(boxes[0].startswith("Database error: PostgreSQL: cannot connect"), boxes[0])
        self.assertEqual(boxes[1], "-1")

    def use_the_installed_database_drivers(self, env):
        """The tool loads each driver's plugin where it is installed; a program bundled with
        the Database libraries gets both plugins beside it."""
        script = self.database_script()
        program = os.path.join(self.work, "db")
        done = debian(["tandrel", "bundle", script, "-o", program, "--enable", "database"],
                      env=env)
        self.assertIn("wrote %s/tandrel-postgresql.so, %s/tandrel-sqlite.so"
                      % (self.work, self.work), done.stderr)
        for plugin in ("tandrel-postgresql.so", "tandrel-sqlite.so"):
            with open("/%s/tandrel/%s" % (ARCH_DIR, plugin), "rb") as f, \
                    open(os.path.join(self.work, plugin), "rb") as g:
                self.assertEqual(g.read(), f.read(), plugin)
        for command in (["tandrel", "--enable", "database", "run", script], [program]):
            with self.subTest(command=command[0]):
                self.assertDatabasesOpen(self.database_boxes(command))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--packages", required=True,
                        help="the folder to build the packages in, emptied first and removed after")
    options, rest = parser.parse_known_args()
    SOURCE, VERSION = os.path.abspath(options.source), options.version
    PACKAGES_DIR = os.path.abspath(options.packages)
    unittest.main(argv=[sys.argv[0]] + rest)
