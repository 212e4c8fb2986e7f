#!/usr/bin/env python3
"""Scripts with the Database library against a throw-away PostgreSQL server this test starts.

A wrong password ends in the documented box, which never shows the password; a long statement
stopped by --timeout or an interrupt ends the run with its usual message, has the server cancel
the statement, and loses nothing that was committed (seen from a fresh connection). Each script
runs in a fresh folder with the headless UI, whose log shows the boxes. Where this machine
cannot run a server the test exits with SKIP_STATUS, which ctest reports as skipped.

usage: postgresql_scripts.py --tandrel PATH [unittest options]
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from postgres_cluster import ClusterUnavailable, PostgresCluster  # noqa: E402

TANDREL = None
CLUSTER = None
# The status ctest's SKIP_RETURN_CODE names.
SKIP_STATUS = 77
# The time limit the stopped scripts run with (seconds).
TIME_LIMIT = 2
# A stopped statement ends within this of the stop: the driver waits at most 5 s for the
# server to end a cancelled statement, then drops the connection; it usually takes a few ms.
STOP_BOUND_SECONDS = 5 + 2
# How long a test waits for a started script to reach the statement it stops.
WAIT_SECONDS = 20


class ScriptTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tandrel-pg-script-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def env(self):
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.folder, "LC_ALL": "C",
                "TMPDIR": self.folder, "TANDREL_UI": "headless", "TANDREL_UI_LOG": self.path("ui.log")}

    def start(self, lines, *options):
        """Starts `tandrel run --enable database` on a script of `lines`, with a new log."""
        if os.path.exists(self.path("ui.log")):
            os.remove(self.path("ui.log"))
        with open(self.path("script.wccj"), "w", encoding="utf-8", newline="\r\n") as script:
            script.write("\n".join(lines) + "\n")
        return subprocess.Popen([TANDREL, "run", "--enable", "database", *options, self.path("script.wccj")],
                                cwd=self.folder, env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def boxes(self):
        """The texts of the message boxes the script showed."""
        try:
            with open(self.path("ui.log"), encoding="utf-8") as log:
                return [event["text"] for event in map(json.loads, log) if event["event"] == "msgbox"]
        except FileNotFoundError:
            return []

    def test_wrong_password_is_named_and_never_shown(self):
        wrong = "Wr0ng" + CLUSTER.password
        socket = os.path.join(CLUSTER.socket_dir, ".s.PGSQL.5432")
        failure = ('PostgreSQL: cannot connect: connection to server on socket "%s" failed: '
                   'FATAL:  password authentication failed for user "tandrel_test"' % socket)
        for connection in (CLUSTER.uri(password=wrong), CLUSTER.key_values(password=wrong)):
            with self.subTest(connection=connection):
                done = self.start(['ok@ = Database.open("%s")' % connection,
                                   "System.messagebox(Database.lastError())"])
                out, err = done.communicate(timeout=WAIT_SECONDS)
                self.assertEqual(self.boxes(), ["Database error: " + failure,
                                                failure.replace('"', "'")])
                for seen in [out, err] + self.boxes():
                    self.assertNotIn(wrong, seen)
                    self.assertNotIn(CLUSTER.password, seen)

    def test_a_stopped_statement_is_cancelled_and_committed_rows_stay(self):
        ways = {
            "timeout": ((["--timeout", str(TIME_LIMIT)]), None,
                        "time limit: the run took longer than %d s" % TIME_LIMIT),
            "interrupt": ([], signal.SIGINT, "interrupted"),
        }
        for way, (options, signal_number, message) in ways.items():
            with self.subTest(way=way):
                CLUSTER.psql("DROP TABLE IF EXISTS kept; CREATE TABLE kept(n integer)")
                script = self.start(['ok@ = Database.open("%s")' % CLUSTER.uri(),
                                     'n% = Database.execute("INSERT INTO kept VALUES ($1)", 1)',
                                     "ok@ = Database.begin()",
                                     'n% = Database.execute("INSERT INTO kept VALUES ($1)", 2)',
                                     'n% = Database.execute("SELECT pg_sleep(60)")',
                                     'System.messagebox("not reached")'], *options)
                self.wait_for_sleeping_statement()
                stopped = time.monotonic()
                if signal_number is not None:
                    script.send_signal(signal_number)
                out, err = script.communicate(timeout=WAIT_SECONDS + 60)
                self.assertLess(time.monotonic() - stopped, STOP_BOUND_SECONDS)
                self.assertNotEqual(script.returncode, 0)
                self.assertIn("script.wccj:5: " + message, err)
                self.assertEqual(self.boxes(), [])
                self.assertEqual(CLUSTER.psql("SELECT string_agg(n::text, ',') FROM kept"), "1\n")
                self.assertEqual(self.sleeping_statements(), 0)

    def wait_for_sleeping_statement(self):
        deadline = time.monotonic() + WAIT_SECONDS
        while self.sleeping_statements() == 0:
            self.assertLess(time.monotonic(), deadline, "the script never reached its statement")
            time.sleep(0.05)

    @staticmethod
    def sleeping_statements():
        return int(CLUSTER.psql("SELECT count(*) FROM pg_stat_activity WHERE query = 'SELECT pg_sleep(60)'"))


def main():
    global TANDREL, CLUSTER
    parser = argparse.ArgumentParser()
    parser.add_argument("--tandrel", required=True)
    args, rest = parser.parse_known_args()
    TANDREL = os.path.abspath(args.tandrel)
    try:
        with PostgresCluster() as cluster:
            CLUSTER = cluster
            result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
            return 0 if result.wasSuccessful() else 1
    except ClusterUnavailable as reason:
        print("skipped: no PostgreSQL server here: %s" % reason)
        return SKIP_STATUS


if __name__ == "__main__":
    sys.exit(main())
