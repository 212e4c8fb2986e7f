#!/usr/bin/env python3
"""Runs a command with a throw-away PostgreSQL server of its own, and gives the command's status.

The command finds the server through the environment: TANDREL_TEST_POSTGRESQL_URI (a
postgresql:// text with the test role's password), TANDREL_TEST_POSTGRESQL_KEY_VALUES (the same
as key=value pairs) and TANDREL_TEST_POSTGRESQL_PASSWORD. Where this machine cannot run a
server (no postgresql package, root without an unprivileged user), the command is not run and
the status is SKIP_STATUS, which ctest reports as a skipped test. In the arguments, @URI@ and
@KEY_VALUES@ stand for the two connection texts.

usage: with_postgresql.py COMMAND [ARGUMENTS...]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from postgres_cluster import ClusterUnavailable, PostgresCluster  # noqa: E402

# The status ctest's SKIP_RETURN_CODE names.
SKIP_STATUS = 77


def main(command):
    try:
        with PostgresCluster() as cluster:
            env = dict(os.environ, TANDREL_TEST_POSTGRESQL_URI=cluster.uri(),
                       TANDREL_TEST_POSTGRESQL_KEY_VALUES=cluster.key_values(),
                       TANDREL_TEST_POSTGRESQL_PASSWORD=cluster.password)
            texts = {"@URI@": cluster.uri(), "@KEY_VALUES@": cluster.key_values()}
            command = [texts.get(argument, argument) for argument in command]
            return subprocess.run(command, env=env, check=False).returncode
    except ClusterUnavailable as reason:
        print("skipped: no PostgreSQL server here: %s" % reason)
        return SKIP_STATUS


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.split("usage: ")[1])
    sys.exit(main(sys.argv[1:]))
