#!/usr/bin/env python3
"""A throw-away PostgreSQL server for tests: a cluster in a scratch folder, reached only by its socket.

The cluster is made with Debian's postgresql binaries (initdb, pg_ctl), one superuser and one
test role that log in with SCRAM passwords, and a database the test role owns. The server
listens on a Unix socket in the scratch folder and on no TCP port. As root the server runs as
`nobody`, since PostgreSQL refuses to run as root. Durability is switched off (fsync, full page
writes), which a throw-away cluster does not need, so that it starts in about a second.

The cluster is stopped and its folder removed when the `with` block ends, also on a failure
or a signal; a guard process does the same when the test process is killed outright.

    with PostgresCluster() as cluster:
        cluster.uri()          # postgresql://tandrel_test:...@/tandrel_test?host=/tmp/...
        cluster.key_values()   # host=/tmp/... dbname=tandrel_test user=tandrel_test password=...
        cluster.psql("SELECT 1")

Environment problems (no postgresql binaries, root without an unprivileged user to run the
server as, a cluster that does not start) raise `ClusterUnavailable`, so a test can skip.

usage as the guard: postgres_cluster.py --guard FOLDER PG_CTL [UID GID]
"""
import glob
import os
import pwd
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile

# Roles and the database of every cluster; their passwords are new for each cluster.
ADMIN_ROLE = "tandrel_admin"
TEST_ROLE = "tandrel_test"
DATABASE = "tandrel_test"
# Only names the socket file; the server opens no TCP port.
PORT = 5432
# pg_ctl waits this long for the server to start or stop (seconds); a cold start takes about one.
PG_CTL_WAIT_SECONDS = 60
# A socket's path is at most 107 bytes; the socket file's own name takes 15 of them.
SOCKET_PATH_MAX = 107
SOCKET_FILE = ".s.PGSQL.%d" % PORT

# Settings for a fast, small, socket-only server.
SERVER_SETTINGS = {
    "listen_addresses": "''",
    "port": str(PORT),
    "fsync": "off",
    "synchronous_commit": "off",
    "full_page_writes": "off",
    "shared_buffers": "'16MB'",
    "max_connections": "20",
    "max_wal_senders": "0",
    "wal_level": "minimal",
    "unix_socket_permissions": "0700",
    "logging_collector": "off",
    "log_min_messages": "warning",
}


class ClusterUnavailable(Exception):
    """This machine cannot run a test cluster; the reason says why."""


def postgres_bin_dir():
    """The bin folder of the newest installed PostgreSQL (Debian's layout), or nothing."""
    found = glob.glob("/usr/lib/postgresql/*/bin/initdb")
    if not found:
        return None
    newest = max(found, key=lambda path: int(path.split("/")[4]) if path.split("/")[4].isdigit() else 0)
    return os.path.dirname(newest)


def unprivileged_user():
    """The uid and gid the server runs as: `nobody` when the tests run as root (through
    setpriv), else nothing (the server runs as the tests' own user)."""
    if os.geteuid() != 0:
        return None
    if shutil.which("setpriv") is None:
        raise ClusterUnavailable("running as root, but setpriv is missing to start the server as another user")
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        raise ClusterUnavailable("running as root, but there is no user nobody to start the server as")
    return nobody.pw_uid, nobody.pw_gid


def as_user(user, command):
    """`command` run as `user` (uid, gid) when one is given."""
    if user is None:
        return list(command)
    uid, gid = user
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups", "--"] + list(command)


class PostgresCluster:
    """A running throw-away cluster; see the module's description."""

    def __init__(self):
        self.bin_dir = postgres_bin_dir()
        if self.bin_dir is None:
            raise ClusterUnavailable("no PostgreSQL server binaries under /usr/lib/postgresql")
        self.user = unprivileged_user()
        self.admin_password = secrets.token_hex(16)
        self.password = secrets.token_hex(16)
        self.folder = None
        self.guard = None
        self.started = False
        self.previous_handlers = {}

    # The folder holds data/ (the cluster), the socket, the server's log and the password file.
    @property
    def socket_dir(self):
        return self.folder

    @property
    def data_dir(self):
        return os.path.join(self.folder, "data")

    @property
    def log_file(self):
        return os.path.join(self.folder, "server.log")

    def tool(self, name):
        return os.path.join(self.bin_dir, name)

    def __enter__(self):
        # A termination signal unwinds the test like an exception, so __exit__ stops the server.
        self.previous_handlers = {number: signal.getsignal(number) for number in (signal.SIGTERM, signal.SIGHUP)}
        try:
            for number, handler in self.previous_handlers.items():
                if handler in (signal.SIG_DFL, None):
                    signal.signal(number, _raise_system_exit)
            self.start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc_info):
        self.stop()
        for number, handler in self.previous_handlers.items():
            signal.signal(number, handler if handler is not None else signal.SIG_DFL)
        return False

    def start(self):
        self.folder = tempfile.mkdtemp(prefix="tandrel-pg-", dir=self._scratch_parent())
        if len(os.path.join(self.socket_dir, SOCKET_FILE).encode()) > SOCKET_PATH_MAX:
            raise ClusterUnavailable("the scratch folder's path is too long for a socket: " + self.folder)
        os.chmod(self.folder, 0o700)
        if self.user is not None:
            os.chown(self.folder, *self.user)
        self._start_guard()
        password_file = os.path.join(self.folder, "admin.pw")
        self._write_owned(password_file, self.admin_password + "\n")
        self._run_step("initdb", [
            self.tool("initdb"), "--pgdata=" + self.data_dir, "--username=" + ADMIN_ROLE,
            "--pwfile=" + password_file, "--auth-local=scram-sha-256", "--auth-host=reject",
            "--encoding=UTF8", "--locale=C", "--no-sync", "--no-instructions"])
        os.remove(password_file)
        settings = "".join("%s = %s\n" % item for item in SERVER_SETTINGS.items())
        settings += "unix_socket_directories = '%s'\n" % self.socket_dir.replace("'", "''")
        with open(os.path.join(self.data_dir, "postgresql.conf"), "a", encoding="utf-8") as conf:
            conf.write(settings)
        self._run_step("pg_ctl start", [
            self.tool("pg_ctl"), "start", "--pgdata=" + self.data_dir, "--log=" + self.log_file,
            "--wait", "--timeout=%d" % PG_CTL_WAIT_SECONDS, "--silent"])
        self.started = True
        try:
            # The role's password goes in as a literal; hex digits need no quoting.
            self.psql("CREATE ROLE %s LOGIN PASSWORD '%s'" % (TEST_ROLE, self.password),
                      role=ADMIN_ROLE, database="postgres")
            self.psql("CREATE DATABASE %s OWNER %s" % (DATABASE, TEST_ROLE), role=ADMIN_ROLE,
                      database="postgres")
        except RuntimeError as failure:
            raise ClusterUnavailable("the new server does not take its test role: %s" % failure)

    def stop(self):
        """Stops the server at once and removes the folder; does nothing the second time."""
        if self.folder is None:
            return
        if self.started:
            subprocess.run(as_user(self.user, [self.tool("pg_ctl"), "stop", "--pgdata=" + self.data_dir,
                                               "--mode=immediate", "--wait", "--silent"]),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            self.started = False
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder = None
        if self.guard is not None:
            self.guard.stdin.close()
            self.guard.wait()
            self.guard = None

    def uri(self, password=None, role=TEST_ROLE, database=DATABASE):
        """A URI connection text for `role` with its password, or with `password` instead."""
        return "postgresql://%s:%s@/%s?host=%s" % (role, self._password_for(role, password), database,
                                                   self.socket_dir)

    def key_values(self, password=None, role=TEST_ROLE, database=DATABASE):
        """A key=value connection text for `role`, as `uri` makes a URI."""
        return "host=%s dbname=%s user=%s password=%s" % (self.socket_dir, database, role,
                                                          self._password_for(role, password))

    def psql(self, sql, role=TEST_ROLE, database=DATABASE):
        """Runs `sql` with psql as `role` and gives its unaligned, tuples-only output."""
        env = dict(os.environ, PGPASSWORD=self._password_for(role, None), PGHOST=self.socket_dir,
                   PGPORT=str(PORT), PGUSER=role, PGDATABASE=database, PGCONNECT_TIMEOUT="10")
        done = subprocess.run([self.tool("psql"), "--no-psqlrc", "--quiet", "--tuples-only",
                               "--no-align", "--set=ON_ERROR_STOP=1", "--command=" + sql],
                              env=env, capture_output=True, text=True, check=False)
        if done.returncode != 0:
            raise RuntimeError("psql %r failed: %s" % (sql, done.stderr.strip()))
        return done.stdout

    def server_log(self):
        try:
            with open(self.log_file, encoding="utf-8", errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def _password_for(self, role, password):
        if password is not None:
            return password
        return self.admin_password if role == ADMIN_ROLE else self.password

    def _scratch_parent(self):
        """Where the scratch folder goes: the temporary folder, unless the server's user could
        not reach it there (a private TMPDIR of root's), then /tmp."""
        parent = tempfile.gettempdir()
        if self.user is None:
            return parent
        reachable = subprocess.run(as_user(self.user, ["test", "-x", parent]), check=False).returncode == 0
        return parent if reachable else "/tmp"

    def _write_owned(self, path, text):
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(descriptor, "w", encoding="utf-8") as out:
            out.write(text)
        if self.user is not None:
            os.chown(path, *self.user)

    def _run_step(self, name, command):
        done = subprocess.run(as_user(self.user, command), cwd=self.folder, capture_output=True,
                              text=True, check=False, env=self._server_env())
        if done.returncode != 0:
            raise ClusterUnavailable("%s failed: %s %s\n%s" % (name, done.stdout.strip(), done.stderr.strip(),
                                                               self.server_log()))

    def _server_env(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C", "HOME": self.folder,
               "TZ": "UTC"}
        return env

    def _start_guard(self):
        """Starts the guard: a process of its own session that waits for the end of its standard
        input, which comes when this process ends in whatever way, then stops the server and
        removes the folder (nothing left to do after a normal stop)."""
        command = [sys.executable, os.path.abspath(__file__), "--guard", self.folder, self.tool("pg_ctl")]
        if self.user is not None:
            command += [str(self.user[0]), str(self.user[1])]
        self.guard = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True)


def _raise_system_exit(number, _frame):
    raise SystemExit(128 + number)


def guard(folder, pg_ctl, user):
    """Waits for the end of standard input, then stops the server in `folder` and removes it."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_IGN)
    while sys.stdin.buffer.read(4096):
        pass
    data = os.path.join(folder, "data")
    if os.path.exists(os.path.join(data, "postmaster.pid")):
        subprocess.run(as_user(user, [pg_ctl, "stop", "--pgdata=" + data, "--mode=immediate", "--wait",
                                      "--silent"]),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) in (4, 6) and sys.argv[1] == "--guard":
        guard(sys.argv[2], sys.argv[3], (int(sys.argv[4]), int(sys.argv[5])) if len(sys.argv) == 6 else None)
    else:
        sys.exit(__doc__.split("usage as the guard: ")[1])
