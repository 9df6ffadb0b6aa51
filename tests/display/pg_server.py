"""A PostgreSQL server of the test's own, started the way the store's own tests start
theirs: a fresh cluster in a scratch folder under /tmp, reached only through a Unix socket
there (no TCP), made and run with initdb and pg_ctl from Debian's postgresql package. The
server refuses to run as root, so under root (as in CI) the folder belongs to "nobody" and
the server runs as that user. A watchdog stops it should the test die without cleaning up.
"""

import glob
import os
import pwd
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

SERVER_USER = "nobody"


def skip_without_server():
    """Ends the test as skipped (77) when no PostgreSQL server is installed."""
    if server_bin() is None:
        print("skipped: no PostgreSQL server installed (scripts/install-deps.sh installs it)")
        sys.exit(77)


def server_bin():
    """The newest Debian server install's program folder, or None."""
    found = [path for path in glob.glob("/usr/lib/postgresql/*/bin")
             if os.path.exists(os.path.join(path, "initdb")) and os.path.exists(os.path.join(path, "pg_ctl"))]
    return max(found, key=lambda path: int(path.split("/")[-2]), default=None)


def skip_without_server():
    """Ends the test as skipped (77) when no PostgreSQL server is installed."""
    if server_bin() is None:
        print("skipped: no PostgreSQL server installed (scripts/install-deps.sh installs it)")
        sys.exit(77)


class PgServer:
    def __init__(self):
        self.bin = server_bin()
        self.scratch = None
        self.watchdog = None

    @property
    def connection(self):
        return f"host={self.scratch}/socket user=vossa dbname=postgres"

    def __enter__(self):
        self.scratch = tempfile.mkdtemp(prefix="display-pg-")
        os.mkdir(os.path.join(self.scratch, "socket"))
        self.run_as = SERVER_USER if os.geteuid() == 0 else None
        if self.run_as:
            user = pwd.getpwnam(self.run_as)
            for path in (self.scratch, os.path.join(self.scratch, "socket")):
                os.chown(path, user.pw_uid, user.pw_gid)
        data = os.path.join(self.scratch, "data")
        stop = f"{shlex.quote(self.bin + '/pg_ctl')} -D {shlex.quote(data)} -m immediate -w stop >/dev/null 2>&1"
        if self.run_as:
            stop = f"runuser -u {self.run_as} -- sh -c {shlex.quote(stop)}"
        self.watchdog = subprocess.Popen(
            ["sh", "-c", f"while kill -0 {os.getpid()} 2>/dev/null; do sleep 1; done; {stop}; "
                         f"rm -rf {shlex.quote(self.scratch)}"], start_new_session=True)
        try:
            self._make_cluster(data)
            options = f"-c listen_addresses= -c fsync=off -k {self.scratch}/socket"
            self._run(f"{shlex.quote(self.bin + '/pg_ctl')} -D {shlex.quote(data)} -o {shlex.quote(options)}"
                      f" -l server.log -w start > /dev/null")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _make_cluster(self, data):
        self._run(f"{shlex.quote(self.bin + '/initdb')} -D {shlex.quote(data)} -U vossa --auth=trust -E UTF8"
                  f" --locale=C --no-sync > initdb.log 2>&1")

    @property
    def host(self):
        """The socket's folder, as a host of a connection string's list."""
        return f"{self.scratch}/socket"

    @property
    def log_path(self):
        return os.path.join(self.scratch, "server.log")

    def init_store(self, program):
        """The store's schema, roles and grants, made by the given program."""
        subprocess.run([program, self.connection], check=True)

    def _pg_ctl(self, action):
        data = os.path.join(self.scratch, "data")
        options = f"-c listen_addresses= -c fsync=off -k {self.scratch}/socket"
        self._run(f"{shlex.quote(self.bin + '/pg_ctl')} -D {shlex.quote(data)} -o {shlex.quote(options)}"
                  f" -l server.log -w {action} > /dev/null")

    def stop(self):
        self._pg_ctl("-m fast stop")

    def start(self):
        self._pg_ctl("start")

    def _server_pids(self):
        """The postmaster and its children, by their ids."""
        with open(os.path.join(self.scratch, "data", "postmaster.pid")) as pid_file:
            postmaster = int(pid_file.readline())
        pids = [postmaster]
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as stat:
                        fields = stat.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) == postmaster:
                    pids.append(int(entry))
        return pids

    def freeze(self):
        """Stops every process of the server (SIGSTOP): a frozen server, as a black hole looks."""
        for pid in self._server_pids():
            os.kill(pid, signal.SIGSTOP)

    def thaw(self):
        for pid in self._server_pids():
            os.kill(pid, signal.SIGCONT)

    def _run(self, command):
        # From the scratch folder: the server's user may not enter the test's own folder.
        line = f"cd {shlex.quote(self.scratch)} && {command}"
        argv = ["runuser", "-u", self.run_as, "--", "sh", "-c", line] if self.run_as else ["sh", "-c", line]
        subprocess.run(argv, check=True)

    def __exit__(self, kind, value, trace):
        data = os.path.join(self.scratch, "data")
        if os.path.exists(os.path.join(data, "postmaster.pid")):
            self._run(f"{shlex.quote(self.bin + '/pg_ctl')} -D {shlex.quote(data)} -m fast -w stop > /dev/null 2>&1")
        self.watchdog.kill()
        self.watchdog.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)
        return False


class PgStandby(PgServer):
    """A streaming standby of a running PgServer: a base backup of it (pg_basebackup -R)
    started in recovery, read-only, following the primary's changes."""

    def __init__(self, primary):
        super().__init__()
        self.primary = primary

    def _make_cluster(self, data):
        self._run(f"{shlex.quote(self.bin + '/pg_basebackup')} -h {shlex.quote(self.primary.host)} -U vossa"
                  f" -D {shlex.quote(data)} -R -X stream -c fast --no-sync > basebackup.log 2>&1")
