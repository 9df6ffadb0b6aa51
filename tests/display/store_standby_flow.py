"""The record viewer on a standby, in an operator's hands. A PostgreSQL server of the test's
own holds the reads of Gate A and Gate B, and a streaming standby of it (pg_basebackup) the
same; Gate A's ViewerConnection names both servers, the primary first. The viewer runs the
same flow as on one server (the month of both stations, a page turn and back, the export,
then Gate B alone) with the same pixels and workbooks; it read on the standby (each read is a
line in the standby's server log) and every query, page turn and export is a line of the
primary's access log, with the rows the standby handed over.

Exits 77 (skipped) only when no PostgreSQL server is installed.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pg_server  # noqa: E402
import store_flow  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402


def standby_reads(standby):
    """The reads the standby's functions let through, by action, from its server log."""
    actions = []
    with open(standby.log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            if "vossa access on a standby:" in line:
                actions.append(line.split(" action=")[1].split(" ")[0])
    return actions


def main():
    if pg_server.server_bin() is None:
        print("skipped: no PostgreSQL server installed (scripts/install-deps.sh installs it)")
        sys.exit(store_flow.SKIPPED)
    with pg_server.PgServer() as primary:
        primary.init_store(xdisplay.suite_program("store_test_schema"))
        store_flow.store_folder("standby-gate-b", "Gate B", primary.connection)
        with pg_server.PgStandby(primary) as standby:
            both = f"host={primary.host},{standby.host} user=vossa dbname=postgres"
            gate_a = store_flow.store_folder("standby-gate-a", "Gate A", primary.connection,
                                             [f"ViewerConnection={both}"])
            # Gate A's reads, loaded after the base backup, reach the standby by streaming.
            with xdisplay.Display("store-standby") as display:
                store_flow.viewer_flow(display, gate_a, display.start([xdisplay.suite_program("norlen")], cwd=gate_a))
            store_flow.check_access_log(primary)
            poll("the standby's log lines", lambda: standby_reads(standby).count("export") == 2, 10)
            served = standby_reads(standby)
            if served[-6:] != ["query", "page", "page", "export", "query", "export"]:
                raise DisplayTestError(f"the standby served {served}")


if __name__ == "__main__":
    xdisplay.run_test(main)
