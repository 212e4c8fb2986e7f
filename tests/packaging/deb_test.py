#!/usr/bin/env python3
"""Builds the Debian packages with CPack, checks their file lists and dependencies, unpacks
them into a temporary root with dpkg -x and runs the unpacked tool there.

usage: deb_test.py --build BUILD_DIR --prefix PREFIX --libdir LIBDIR [--desktop] [unittest options]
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
# Where the packages install: the build's prefix and library folder, without the leading "/".
PREFIX = LIBDIR = None


def base_files():
    return [PREFIX + "/" + name for name in [
        "bin/tandrel", LIBDIR + "/tandrel/tandrel-runner", LIBDIR + "/libtandrel.a",
        LIBDIR + "/libtandrel-c.so.0", "include/tandrel/engine.h", "include/tandrel/tandrel.h",
        LIBDIR + "/pkgconfig/tandrel.pc", LIBDIR + "/pkgconfig/tandrel-c.pc",
        LIBDIR + "/cmake/Tandrel/TandrelConfig.cmake",
        LIBDIR + "/cmake/Tandrel/TandrelTargets.cmake", "share/man/man1/tandrel.1",
        "share/doc/tandrel/examples/hello.wccj"]]


def desktop_files():
    return [PREFIX + "/" + LIBDIR + "/tandrel/tandrel-desktop.so"]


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
        packages = [(self.base, base_files(), desktop_files())]
        if DESKTOP:
            packages.append((self.desktop, desktop_files(), base_files()))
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
        tool = os.path.join(self.root, PREFIX, "bin/tandrel")
        self.assertEqual(run([tool, "--version"]).stdout, "tandrel %s\n" % VERSION)
        script = shutil.copy(EXAMPLE, self.work)
        log = os.path.join(self.work, "ui.log")
        env = dict(os.environ, TANDREL_UI="headless", TANDREL_UI_LOG=log)
        run([tool, "run", script], env=env)
        program = os.path.join(self.work, "hello")
        run([tool, "bundle", script, "-o", program], env=env)
        self.assertBundledFrom(program,
                               os.path.join(self.root, PREFIX, LIBDIR, "tandrel/tandrel-runner"))
        run([program], env=env)
        with open(log) as f:
            self.assertEqual(f.read().count('"text":"Hello, world!"'), 2)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--libdir", required=True)
    parser.add_argument("--desktop", action="store_true")
    options, rest = parser.parse_known_args()
    BUILD, DESKTOP = os.path.abspath(options.build), options.desktop
    PREFIX, LIBDIR = options.prefix.strip("/"), options.libdir
    unittest.main(argv=[sys.argv[0]] + rest)
