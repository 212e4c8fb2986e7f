#!/usr/bin/env python3
"""Installs the build into a temporary prefix and uses it from outside the source tree.

Checks the installed file list and that the exported CMake files carry no build-local flags,
runs the installed tool on an example, and builds the embedding example against the prefix
twice: as its own CMake project with find_package, and with the flags pkg-config gives; the
C interface's test program is built as C with the flags of tandrel-c.pc.

usage: install_test.py --build BUILD_DIR --source SOURCE_DIR [--sanitize] [unittest options]
"""
import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import unittest

from package_support import WorkFolderTest, run

BUILD = SOURCE = None
# Set when the build is instrumented: whatever links the installed engine needs the runtimes.
SANITIZER_LINK_FLAGS = ""
HOST_OUTPUT = "[TandrelDLL] Hello, world!\nn% = 42\n2+3*4 = 14\n"
# Build-local flags that must never reach a host through the exported targets.
BUILD_LOCAL_FLAGS = ("-fsanitize", "-Wall", "-Wextra", "-Wconversion", "tandrel_warnings",
                     "tandrel_sanitizers")


class InstalledTree(WorkFolderTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.prefix = os.path.join(cls.work, "prefix")
        run(["cmake", "--install", BUILD, "--prefix", cls.prefix])

    def installed(self, pattern):
        return glob.glob(os.path.join(self.prefix, pattern))

    def test_file_list(self):
        for pattern in ["bin/tandrel", "lib/libtandrel.*", "include/tandrel/engine.h",
                        "include/tandrel/platform.h", "include/tandrel/value.h",
                        "include/tandrel/failure.h", "include/tandrel/tandrel.h",
                        "lib/libtandrel-c.so.0", "lib/pkgconfig/tandrel-c.pc",
                        "lib/tandrel/tandrel-runner", "lib/tandrel/tandrel-line-editor.so",
                        "lib/tandrel/tandrel-sqlite.so", "lib/tandrel/tandrel-postgresql.so",
                        "include/tandrel/database.h",
                        "share/man/man1/tandrel.1", "lib/cmake/Tandrel/TandrelConfig.cmake",
                        "lib/cmake/Tandrel/TandrelConfigVersion.cmake",
                        "lib/cmake/Tandrel/TandrelTargets.cmake", "lib/pkgconfig/tandrel.pc",
                        "share/doc/tandrel/examples/hello.wccj",
                        "share/doc/tandrel/examples/embedding/CMakeLists.txt"]:
            with self.subTest(pattern=pattern):
                self.assertTrue(self.installed(pattern), pattern + " is not installed")

    def test_exported_targets_carry_no_build_flags(self):
        for name in self.installed("lib/cmake/Tandrel/*.cmake"):
            with open(name) as f:
                text = f.read()
            for flag in BUILD_LOCAL_FLAGS:
                with self.subTest(file=os.path.basename(name), flag=flag):
                    self.assertNotIn(flag, text)

    def test_installed_tool_runs_an_example(self):
        script = os.path.join(self.work, "hello.wccj")
        shutil.copy(self.installed("share/doc/tandrel/examples/hello.wccj")[0], script)
        log = os.path.join(self.work, "ui.log")
        env = dict(os.environ, TANDREL_UI="headless", TANDREL_UI_LOG=log)
        run([os.path.join(self.prefix, "bin/tandrel"), "run", script], env=env)
        with open(log) as f:
            self.assertIn('"event":"msgbox"', f.read())

    def test_installed_tool_loads_the_installed_database_drivers(self):
        # Found from the tool's folder (bin/../lib/tandrel), wherever the prefix is.
        script = os.path.join(self.work, "db.wccj")
        with open(script, "wb") as f:
            f.write(b'Database.open("host=/nonexistent-folder dbname=shop")\r\n'
                    b'System.messagebox(Database.open("sqlite::memory:"))\r\n')
        log = os.path.join(self.work, "db.log")
        env = dict(os.environ, TANDREL_UI="headless", TANDREL_UI_LOG=log)
        done = subprocess.run([os.path.join(self.prefix, "bin/tandrel"), "--enable", "database",
                               "run", script], env=env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 4, done.stderr)  # an error box was shown
        with open(log) as f:
            boxes = [e["text"] for e in map(json.loads, f) if e.get("event") == "msgbox"]
        self.assertEqual(len(boxes), 2, boxes)
        self.assertTrue(boxes[0].startswith("Database error: PostgreSQL: cannot connect"), boxes)
        self.assertEqual(boxes[1], "-1")

    def test_installed_tool_bundles_with_the_installed_runner(self):
        script = os.path.join(self.work, "bye.wj")
        with open(script, "wb") as f:
            f.write(b"exit\r\n")
        program = os.path.join(self.work, "bye")
        run([os.path.join(self.prefix, "bin/tandrel"), "bundle", script, "-o", program])
        self.assertBundledFrom(program, self.installed("lib/tandrel/tandrel-runner")[0])
        run([program])

    def test_installed_tool_bundles_the_installed_drivers_beside_a_program(self):
        script = os.path.join(self.work, "book.wccj")
        with open(script, "wb") as f:
            f.write(b'System.messagebox(Database.open("sqlite::memory:"))\r\n')
        folder = os.path.join(self.work, "book")
        os.mkdir(folder)
        run([os.path.join(self.prefix, "bin/tandrel"), "bundle", script, "-o",
             os.path.join(folder, "book"), "--enable", "database"])
        plugins = ["tandrel-postgresql.so", "tandrel-sqlite.so"]
        self.assertEqual(sorted(os.listdir(folder)), ["book"] + plugins)
        for plugin in plugins:
            with open(self.installed("lib/tandrel/" + plugin)[0], "rb") as f, \
                    open(os.path.join(folder, plugin), "rb") as g:
                self.assertEqual(g.read(), f.read(), plugin)
        log = os.path.join(self.work, "book.log")
        run([os.path.join(folder, "book")], env=dict(os.environ, TANDREL_UI="headless",
                                                     TANDREL_UI_LOG=log))
        with open(log) as f:
            boxes = [e["text"] for e in map(json.loads, f) if e.get("event") == "msgbox"]
        self.assertEqual(boxes, ["-1"])

    def test_find_package_host(self):
        host_build = os.path.join(self.work, "host-cmake")
        run(["cmake", "-S", os.path.join(SOURCE, "examples/embedding"), "-B", host_build,
             "-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + self.prefix,
             "-DCMAKE_EXE_LINKER_FLAGS=" + SANITIZER_LINK_FLAGS])
        run(["cmake", "--build", host_build])
        host = run([os.path.join(host_build, "tandrel_embedding_example")], cwd=self.work)
        self.assertEqual(host.stdout, HOST_OUTPUT)

    def test_pkg_config_host(self):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, "lib/pkgconfig"))
        flags = run(["pkg-config", "--cflags", "--libs", "tandrel"], env=env).stdout.split()
        paths = [f[2:] for f in flags if f.startswith(("-I", "-L"))]
        self.assertEqual(paths, [os.path.join(self.prefix, "include"),
                                 os.path.join(self.prefix, "lib")])
        program = os.path.join(self.work, "host-pkg-config")
        run(["c++", "-std=c++20", os.path.join(SOURCE, "examples/embedding/host.cpp"), "-o",
             program] + flags + SANITIZER_LINK_FLAGS.split())
        # pkg-config gives no run-time search path for a shared engine.
        env["LD_LIBRARY_PATH"] = os.path.join(self.prefix, "lib")
        host = run([program], cwd=self.work, env=env)
        self.assertEqual(host.stdout, HOST_OUTPUT)

    def test_pkg_config_c_host(self):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, "lib/pkgconfig"))
        flags = run(["pkg-config", "--cflags", "--libs", "tandrel-c"], env=env).stdout.split()
        program = os.path.join(self.work, "c-host")
        run(["cc", "-std=c99", os.path.join(SOURCE, "tests/bindings/c_interface_test.c"), "-o",
             program] + flags + SANITIZER_LINK_FLAGS.split())
        log = os.path.join(self.work, "c-host.log")
        env.update(LD_LIBRARY_PATH=os.path.join(self.prefix, "lib"), TANDREL_UI_LOG=log)
        run([program, log], cwd=self.work, env=env)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--sanitize", action="store_true")
    options, rest = parser.parse_known_args()
    BUILD, SOURCE = os.path.abspath(options.build), os.path.abspath(options.source)
    if options.sanitize:
        SANITIZER_LINK_FLAGS = "-fsanitize=address,undefined"
    unittest.main(argv=[sys.argv[0]] + rest)
