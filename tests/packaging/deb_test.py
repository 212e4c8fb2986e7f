#!/usr/bin/env python3
"""Builds the Debian packages with CPack, checks their file lists and dependencies, unpacks
them into a temporary root with dpkg -x and runs the unpacked tool there.

usage: deb_test.py --build BUILD_DIR [--desktop] [unittest options]
"""
import argparse
import os
import shutil
import sys
import unittest

from package_support import WorkFolderTest, run

BUILD = None
DESKTOP = False
VERSION = "0.0.1"
EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                       "hello.wccj")
BASE_FILES = ["usr/bin/tandrel", "usr/lib/tandrel/tandrel-runner", "usr/lib/libtandrel.a",
              "usr/lib/libtandrel-c.so.0", "usr/include/tandrel/engine.h",
              "usr/include/tandrel/tandrel.h", "usr/lib/pkgconfig/tandrel.pc",
              "usr/lib/pkgconfig/tandrel-c.pc", "usr/lib/cmake/Tandrel/TandrelConfig.cmake",
              "usr/lib/cmake/Tandrel/TandrelTargets.cmake", "usr/share/man/man1/tandrel.1",
              "usr/share/doc/tandrel/examples/hello.wccj"]
DESKTOP_FILES = ["usr/lib/tandrel/tandrel-desktop.so"]


class DebianPackages(WorkFolderTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
             "-B", cls.work])
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        cls.base = os.path.join(cls.work, "tandrel_%s_%s.deb" % (VERSION, arch))
        cls.desktop = os.path.join(cls.work, "tandrel-desktop_%s_%s.deb" % (VERSION, arch))
        cls.root = os.path.join(cls.work, "root")
        for package in [cls.base] + ([cls.desktop] if DESKTOP else []):
            run(["dpkg", "-x", package, cls.root])

    def contents(self, package):
        listing = run(["dpkg-deb", "-c", package]).stdout
        return {line.split()[5].lstrip("./") for line in listing.splitlines()}

    def field(self, package, name):
        return run(["dpkg-deb", "-f", package, name]).stdout.strip()

    def test_file_lists(self):
        packages = [(self.base, BASE_FILES, DESKTOP_FILES)]
        if DESKTOP:
            packages.append((self.desktop, DESKTOP_FILES, BASE_FILES))
        for package, present, absent in packages:
            files = self.contents(package)
            for name in present:
                with self.subTest(package=os.path.basename(package), present=name):
                    self.assertIn(name, files)
            for name in absent:
                with self.subTest(package=os.path.basename(package), absent=name):
                    self.assertNotIn(name, files)

    def test_dependencies_come_from_the_linked_libraries(self):
        depends = self.field(self.base, "Depends")
        self.assertIn("libc6", depends)
        self.assertIn("libstdc++6", depends)
        self.assertNotIn("qt", depends.lower())
        if DESKTOP:
            desktop = self.field(self.desktop, "Depends")
            self.assertIn("tandrel (= %s)" % VERSION, desktop)
            self.assertIn("libqt6widgets6", desktop)

    def test_unpacked_tool_runs_and_bundles(self):
        tool = os.path.join(self.root, "usr/bin/tandrel")
        self.assertEqual(run([tool, "--version"]).stdout, "tandrel %s\n" % VERSION)
        script = shutil.copy(EXAMPLE, self.work)
        log = os.path.join(self.work, "ui.log")
        env = dict(os.environ, TANDREL_UI="headless", TANDREL_UI_LOG=log)
        run([tool, "run", script], env=env)
        program = os.path.join(self.work, "hello")
        run([tool, "bundle", script, "-o", program], env=env)
        self.assertBundledFrom(program, os.path.join(self.root, "usr/lib/tandrel/tandrel-runner"))
        run([program], env=env)
        with open(log) as f:
            self.assertEqual(f.read().count('"text":"Hello, world!"'), 2)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build", required=True)
    parser.add_argument("--desktop", action="store_true")
    options, rest = parser.parse_known_args()
    BUILD, DESKTOP = os.path.abspath(options.build), options.desktop
    unittest.main(argv=[sys.argv[0]] + rest)
