#!/usr/bin/env python3
"""How scripts fare when an SQLite database cannot serve them: a database another connection
has locked, a missing database file in a folder that cannot be written to, and a query still
running when the run's time limit passes or the run is interrupted. Each ends with its documented message, never hangs,
and loses no committed data.

  sqlite_failures.py --tandrel PATH
"""
import argparse
import os
import pwd
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

TANDREL = None
# The busy timeout of the tool's engines: a locked database is waited for this long.
BUSY_SECONDS = 5
# Far longer than any of these runs needs, and still short of a hang.
HANG_SECONDS = 60


def script_bytes(text):
    return (text.strip("\n") + "\n").replace("\n", "\r\n").encode("cp1252")


class SqliteFailures(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tandrel-sqlite-failures-")
        self.database = os.path.join(self.folder, "book.db")
        with sqlite3.connect(self.database) as db:
            db.execute("create table book(name text)")
            db.execute("insert into book values('committed')")
        db.close()

    def tearDown(self):
        for root, folders, _ in os.walk(self.folder):
            for name in folders:
                os.chmod(os.path.join(root, name), 0o700)
        shutil.rmtree(self.folder)

    def run_script(self, text, *options, user=None):
        with open(os.path.join(self.folder, "script.wccj"), "wb") as f:
            f.write(script_bytes(text))
        env = dict(os.environ, LC_ALL="C", HOME=self.folder,
                   XDG_CONFIG_HOME=os.path.join(self.folder, ".config"),
                   XDG_CACHE_HOME=os.path.join(self.folder, ".cache"))
        command = [TANDREL, "--ui", "stdio", "--enable", "database", "run", *options,
                   "script.wccj"]
        if user is not None:
            command = ["setpriv", "--reuid=%d" % user[0], "--regid=%d" % user[1],
                       "--clear-groups"] + command
        started = time.monotonic()
        done = subprocess.run(command, cwd=self.folder, env=env, capture_output=True,
                              text=True, timeout=HANG_SECONDS)
        return done, time.monotonic() - started

    def test_an_interrupt_stops_a_long_query(self):
        with open(os.path.join(self.folder, "script.wccj"), "wb") as f:
            f.write(script_bytes('''
declare ok@
ok = Database.open("book.db")
System.messagebox("querying")
ok = Recordset.open("with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n")
System.messagebox("not reached")
'''))
        env = dict(os.environ, LC_ALL="C", HOME=self.folder)
        process = subprocess.Popen([TANDREL, "--ui", "stdio", "--enable", "database", "run",
                                    "script.wccj"], cwd=self.folder, env=env, text=True,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(process.stdout.readline(), "querying\n")
        time.sleep(0.5)
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=HANG_SECONDS)
        self.assertEqual(process.returncode, 3, stderr)
        self.assertIn("script.wccj:4: interrupted", stderr)
        self.assertEqual(self.names(), ["committed"])

    def names(self):
        with sqlite3.connect(self.database) as db:
            return [row[0] for row in db.execute("select name from book order by rowid")]

    def test_a_locked_database_is_named_after_the_busy_timeout(self):
        holder = sqlite3.connect(self.database, isolation_level=None)
        holder.execute("begin immediate")
        holder.execute("insert into book values('held')")
        try:
            done, seconds = self.run_script('''
declare ok@
ok = Database.open("book.db")
ok = Database.execute("insert into book values($1)", "blocked")
System.messagebox("inserted: " & ok)
System.messagebox(Database.lastError())
''')
        finally:
            holder.execute("rollback")
            holder.close()
        self.assertEqual(done.returncode, 4, done.stderr)
        self.assertIn("tandrel: Database error: the database is locked by another connection "
                      "(waited 5000 ms)", done.stderr)
        self.assertEqual(done.stdout, "inserted: 0\nthe database is locked by another "
                                      "connection (waited 5000 ms)\n")
        self.assertGreaterEqual(seconds, BUSY_SECONDS)
        self.assertEqual(self.names(), ["committed"])

    def test_a_missing_file_in_a_read_only_folder_is_named(self):
        read_only = os.path.join(self.folder, "read-only")
        os.mkdir(read_only)
        user = None
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                self.skipTest("root writes into read-only folders; needs setpriv to act as another")
            nobody = pwd.getpwnam("nobody")
            user = (nobody.pw_uid, nobody.pw_gid)
            os.chmod(self.folder, 0o777)
            os.chmod(read_only, 0o755)
        else:
            os.chmod(read_only, 0o555)
        done, _ = self.run_script('''
System.messagebox("opened: " & Database.open("read-only/book.db"))
''', user=user)
        self.assertEqual(done.returncode, 4, done.stderr)
        self.assertIn("tandrel: Database error: the database file read-only/book.db cannot be "
                      "created: Permission denied", done.stderr)
        self.assertEqual(done.stdout, "opened: 0\n")
        self.assertEqual(os.listdir(read_only), [])

    def test_the_time_limit_stops_a_long_query_and_keeps_what_was_committed(self):
        done, seconds = self.run_script('''
declare ok@
ok = Database.open("book.db")
ok = Database.execute("insert into book values($1)", "also committed")
ok = Database.begin()
ok = Database.execute("insert into book values($1)", "not committed")
ok = Recordset.open("with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n")
System.messagebox("not reached")
''', "--timeout", "1")
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertIn("script.wccj:6: time limit: the run took longer than 1 s",
                      done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertLess(seconds, HANG_SECONDS / 2)
        # The transaction the run left open was rolled back, and no lock stays behind.
        self.assertEqual(self.names(), ["committed", "also committed"])
        with sqlite3.connect(self.database, timeout=0) as db:
            db.execute("insert into book values('after')")


def main():
    global TANDREL
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tandrel", required=True)
    args, rest = parser.parse_known_args()
    TANDREL = os.path.abspath(args.tandrel)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
