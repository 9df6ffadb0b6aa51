"""The companions on a site's shared store, in an operator's hands. A PostgreSQL server of
the test's own holds the reads of two stations, Gate A and Gate B (their archives loaded
with storeimport); the station of Gate B runs beside. The record viewer of Gate A shows the
station filter, picks a month (both stations' reads, the workbook naming each read's
station), turns to the next page and back to the same first page, then types Gate B into
the filter and queries again (only Gate B's reads); each query, page turn and export is a line of
the server's access log, under the viewer's program and desk. The
blacklist manager of Gate A adds a number: it lands on the server, and Gate B's
blacklist.txt follows. Then the station of Gate B shows its store state above the card:
connected, offline once the server is stopped, connected again once it is back, the card
whole throughout; and with the server frozen (SIGSTOP) its 退出 still ends it within 2 s.

Exits 77 (skipped) only when no PostgreSQL server is installed.
"""

import datetime
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blacklist_flow  # noqa: E402
import norlen_flow  # noqa: E402
import pg_server  # noqa: E402
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

STATION_FILTER = (380, 19, 68, 14)
QUERY = (461, 7, 54, 14)
PREVIOUS_PAGE = (469, 68, 23, 11)  # the left half of the page arrows
STATION_TITLE = "居民身份证阅读器"


def gate_reads(first, count):
    """count reads of March 2009, numbered from first."""
    start = datetime.datetime(2009, 3, 7, 8, 0, 0)
    return [(norlen_flow.NAMES[n % len(norlen_flow.NAMES)], n % 2 == 1,
             station.with_check("91010219900101%03d" % n), start + datetime.timedelta(minutes=7 * n))
            for n in range(first, first + count)]


GATES = {"Gate A": gate_reads(1, 30), "Gate B": gate_reads(31, 15)}


def store_folder(name, gate, connection, extra_store_lines=()):
    """A station folder of the gate whose [Store] names the server; its archive is loaded
    into the store."""
    folder = station.prepare(name)
    station.write_gbk_ini(os.path.join(folder, "Vossa.ini"), [
        "[Display]", "Dialog=0", "Sound=0", "Clear=0", "[Save]", "AutoSave=1", "MaxCount=100",
        "[Store]", f"Connection={connection}", f"Station={gate}", *extra_store_lines])
    station.write_archive(folder, GATES[gate])
    subprocess.run([xdisplay.suite_program("storeimport"), folder], check=True, stdout=subprocess.DEVNULL)
    return folder


def workbook_stations(path):
    """The (ID number, station) of each row of an exported workbook."""
    import openpyxl
    rows = list(openpyxl.load_workbook(path).active.iter_rows(values_only=True))
    headings = [str(value).strip() if value is not None else "" for value in rows[1]]
    number_at, station_at = headings.index("身份证号码"), headings.index("站点")
    return sorted((str(row[number_at]).strip(), str(row[station_at]).strip()) for row in rows[2:])


def expected_stations(*gates):
    return sorted((number, gate) for gate in gates for _, _, number, _ in GATES[gate])


def check_filter_shown(display, viewer):
    """The station filter is drawn at its place: a box with a frame, not the bare window."""
    box = display.dialog_units_image(viewer, norlen_flow.VIEWER_TEMPLATE, STATION_FILTER)
    colours = {box.pixel(px, py) for px in range(box.width) for py in range(box.height)}
    if len(colours) < 3:
        raise DisplayTestError(f"no station filter drawn at its place ({len(colours)} colours)")


def viewer_flow(display, folder, norlen):
    viewer = station.pass_gate(display, norlen_flow.VIEWER_TITLE)
    check_filter_shown(display, viewer)
    empty = norlen_flow.list_image(display, viewer)

    norlen_flow.pick_march_2009(display, viewer)
    listed = norlen_flow.wait_list_change(display, viewer, empty, "both stations' reads listed")
    # 45 reads: the next page holds the last 5, the previous one is the first again.
    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, norlen_flow.NEXT_PAGE)
    second = norlen_flow.wait_list_change(display, viewer, listed, "the next page")
    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, PREVIOUS_PAGE)
    poll("the first page again", lambda: norlen_flow.list_image(display, viewer).count_differing(listed) == 0, 10, 0.3)
    if second.count_differing(listed) == 0:
        raise DisplayTestError("the next page looks like the first")
    both = os.path.join(folder, "both.xlsx")
    norlen_flow.export_workbook(display, viewer, both)
    found = workbook_stations(both)
    if found != expected_stations("Gate A", "Gate B"):
        raise DisplayTestError(f"the month's workbook holds {found[:3]}... ({len(found)} rows)")

    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, STATION_FILTER)
    display.key("ctrl+a")
    display.type_text("Gate B")
    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, QUERY)
    norlen_flow.wait_list_change(display, viewer, listed, "Gate B's reads listed")
    gate_b = os.path.join(folder, "gate-b.xlsx")
    norlen_flow.export_workbook(display, viewer, gate_b)
    found = workbook_stations(gate_b)
    if found != expected_stations("Gate B"):
        raise DisplayTestError(f"Gate B's workbook holds {found[:3]}... ({len(found)} rows)")

    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, norlen_flow.EXIT)
    display.wait_exit(norlen)


def check_access_log(server):
    """The viewer's two queries, its two page turns and two exports, each a line of the
    access log, after the queries of the months the tree's keys passed on their way to
    March."""
    march = "2009-03-01 00:00:00 .. 2009-03-31 23:59:59"
    gate_b = march + "; 站点=Gate B"
    expected = [f"vossa|norlen: Gate A|Gate A|{action}|{criteria}|{rows}"
                for action, criteria, rows in (("query", march, 45), ("page", march, 5), ("page", march, 40),
                                               ("export", march, 45), ("query", gate_b, 15), ("export", gate_b, 15))]
    found = subprocess.run([os.path.join(server.bin, "psql"), server.connection, "-XAt", "-c",
                            "SELECT login, program, desk, action, criteria, rows FROM vossa.vossa_access_log ORDER BY seq"],
                           check=True, capture_output=True, text=True).stdout.splitlines()
    if found[-6:] != expected or any(line.split("|")[3] != "query" for line in found[:-6]):
        raise DisplayTestError(f"the access log holds {found}, expected {expected}")


def manager_flow(display, folder, manager_process, other_station):
    manager = station.pass_gate(display, blacklist_flow.MANAGER_TITLE)
    blacklist_flow.enter_number(display, manager, blacklist_flow.NEW_ID)
    display.click_dialog_units(manager, blacklist_flow.MANAGER_TEMPLATE, blacklist_flow.ADD)
    poll("the number in this desk's blacklist.txt", lambda: blacklist_flow.listed_line(folder, blacklist_flow.NEW_ID), 10)
    # Gate B's station hears of it from the server.
    poll("the number in Gate B's blacklist.txt",
         lambda: blacklist_flow.listed_line(other_station, blacklist_flow.NEW_ID), 15)
    display.click_dialog_units(manager, blacklist_flow.MANAGER_TEMPLATE, blacklist_flow.EXIT)
    display.wait_exit(manager_process)


def store_line_rect(window_size):
    """The store line's band in window pixels: above the first headline, clear of the
    rounded corners (one-pixel border, client height H, r = H / 24, headline cell 26r/14)."""
    client_w, client_h = window_size[0] - 2, window_size[1] - 2
    r = client_h // 24
    band = 3 * r - (26 * r) // 14
    return (1 + 28, 1, client_w - 56, band)


def inked(image, rect, background):
    x, y, w, h = rect
    return sum(1 for py in range(y, y + h) for px in range(x, x + w) if image.pixel(px, py) != background)


def station_store_flow(display, server, folder, station_process, log_path):
    """The station's store line follows the server: connected, offline, connected again;
    nothing else of the window changes. Then a frozen server, which the station's store
    thread is sending a new read to, does not hold up 退出."""
    window = display.wait_window(STATION_TITLE)
    _, _, w, h = display.geometry(window)
    band = store_line_rect((w, h))

    def log_lines(text):
        with open(log_path, encoding="utf-8", errors="replace") as log:
            return sum(1 for line in log if text in line)

    poll("the station's store connected", lambda: log_lines("store: connected") >= 1, 20)
    background = display.window_image(window).pixel(band[0] + band[2] // 2, band[1] + band[3] - 1)
    poll("the store line drawn", lambda: inked(display.window_image(window), band, background) > 30, 5)
    connected = display.window_image(window)

    server.stop()
    poll("the station's store offline in the log", lambda: log_lines("store: not connected") >= 1, 15)
    poll("the store line changed", lambda: display.window_image(window).crop(*band).data != connected.crop(*band).data, 5)
    offline = display.window_image(window)
    if inked(offline, band, background) <= 30:
        raise DisplayTestError("the offline store line is blank")
    changed = offline.count_differing(connected, exclude=band)
    if changed:
        offline.save(os.path.join(display.artifacts, "store-offline.ppm"))
        raise DisplayTestError(f"{changed} pixels of the card changed with the store line")

    server.start()
    poll("the station's store connected again", lambda: log_lines("store: connected") >= 2, 20)
    poll("the store line back", lambda: display.window_image(window).crop(*band).data != offline.crop(*band).data, 5)
    if display.window_image(window).count_differing(connected, exclude=band):
        raise DisplayTestError("the card changed when the store came back")

    # 退出 (the toolbar's last button) with the server frozen, while a read is on its way there.
    server.freeze()
    try:
        outbox = os.path.join(folder, "store_outbox")

        def waiting():
            return [name for name in os.listdir(outbox) if name.endswith(".read")] if os.path.isdir(outbox) else []

        # A holder the manager has not listed: no warning stands over the window.
        station.lay_card(folder, "02-lin-yuqing")
        poll("the read in the outbox, on its way to the frozen server", waiting, 15)
        time.sleep(0.3)  # from the outbox on to the server's socket takes the thread a moment
        client_w, client_h = w - 2, h - 2
        display.click(window, 1 + client_w - 289 + 5 * 39 + 19, 1 + client_h - 20)
        clicked = time.monotonic()
        display.wait_exit(station_process, timeout=10)
        took = time.monotonic() - clicked
        if took > 2.0:
            raise DisplayTestError(f"the station took {took:.1f} s to end with the server frozen")
    finally:
        server.thaw()


def main():
    pg_server.skip_without_server()
    with pg_server.PgServer() as server:
        server.init_store(xdisplay.suite_program("store_test_schema"))
        gate_a = store_folder("store-gate-a", "Gate A", server.connection)
        gate_b = store_folder("store-gate-b", "Gate B", server.connection)
        with xdisplay.Display("store") as display:
            station_log = os.path.join(display.artifacts, "tamsik-gate-b.log")
            if os.path.exists(station_log):
                os.remove(station_log)
            station_process = display.start([xdisplay.suite_program("tamsik")], cwd=gate_b, log="tamsik-gate-b")
            display.wait_window(STATION_TITLE)
            viewer_flow(display, gate_a, display.start([xdisplay.suite_program("norlen")], cwd=gate_a))
            check_access_log(server)
            manager = display.start([xdisplay.suite_program("blacklist")], cwd=gate_a)
            manager_flow(display, gate_a, manager, gate_b)
            station_store_flow(display, server, gate_b, station_process, station_log)


if __name__ == "__main__":
    xdisplay.run_test(main)
