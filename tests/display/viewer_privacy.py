"""The record viewer on a shared store under a masked viewer's login, in an operator's
hands. The store holds 30 reads of March 2009 and lets an export of at most 10 go without
a reason. The viewer, opened on a folder whose [Store] names a login without the full-view
right, lists the month: beside the same list under a full-view login, only the number and
address columns differ (the names are the same pixels), and the detail window's card
differs from the full-view one in the number and address only. An export asks for a
reason first: an empty one is refused with a message, a typed one lets the save dialog
come, and the workbook written holds only masked numbers; the access log has the reason.

Exits 77 (skipped) only when no PostgreSQL server is installed.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import norlen_flow  # noqa: E402
import pg_server  # noqa: E402
import station_folder as station  # noqa: E402
import store_flow  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

REASON_TITLE = "导出原因"
MASKED = re.compile(r"^\d{6}\*{8}[\dX]{4}$")


def psql(server, sql):
    return subprocess.run([os.path.join(server.bin, "psql"), server.connection, "-XAtq", "-c", sql],
                          check=True, capture_output=True, text=True).stdout


def viewer_folder(name, server, login):
    """A folder whose viewer reads the store as the given login."""
    folder = station.prepare(name)
    viewer = server.connection.replace("user=vossa", "user=" + login)
    station.write_gbk_ini(os.path.join(folder, "Vossa.ini"), [
        "[Display]", "Dialog=0", "Sound=0", "[Store]", f"Connection={server.connection}",
        f"ViewerConnection={viewer}", "Station=Gate A"])
    return folder


def march_list(display, folder):
    """The viewer opened on the folder with March listed; the viewer's process and window."""
    process = display.start([xdisplay.suite_program("norlen")], cwd=folder)
    viewer = station.pass_gate(display, norlen_flow.VIEWER_TITLE)
    empty = norlen_flow.list_image(display, viewer)
    norlen_flow.pick_march_2009(display, viewer)
    listed = norlen_flow.wait_list_change(display, viewer, empty, "the month's reads listed")
    return process, viewer, listed


def detail_image(display, viewer):
    detail = norlen_flow.open_detail(display, viewer)
    image = display.window_image(detail)
    display.key("Escape")
    poll("the detail window to close", lambda: detail not in display.windows(), 10)
    return image


def differing_columns(a, b):
    """The x ranges (of 8-pixel bands) in which two list images differ."""
    bands = set()
    for x in range(0, a.width, 8):
        w = min(8, a.width - x)
        if a.crop(x, 0, w, a.height).data != b.crop(x, 0, w, b.height).data:
            bands.add(x)
    return bands


def export_with_reason(display, viewer, path):
    known = display.windows()
    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, norlen_flow.EXPORT)
    dialog = display.wait_new_window(known, "the export reason dialog")
    if REASON_TITLE not in display.title(dialog):
        raise DisplayTestError(f"the export opened {display.title(dialog)!r}, not the reason dialog")
    display.wait_focus(dialog)
    # An empty reason is refused with a message, and the dialog stays.
    known = display.windows()
    display.key("Return")
    message = display.wait_new_window(known, "the empty reason's message")
    display.key("Return")
    poll("the message to close", lambda: message not in display.windows(), 10)
    if dialog not in display.windows():
        raise DisplayTestError("the reason dialog closed on an empty reason")
    display.wait_focus(dialog)
    display.type_text("audit 2009-03")
    known = display.windows()
    display.key("Return")
    save = display.wait_new_window(known, "the save dialog after the reason")
    display.wait_focus(save)
    display.key("ctrl+a")
    display.type_text(path)
    display.key("Return")
    return poll("the workbook", lambda: os.path.exists(path), 15)


def workbook_numbers(path):
    import openpyxl
    rows = list(openpyxl.load_workbook(path).active.iter_rows(values_only=True))
    headings = [str(value).strip() if value is not None else "" for value in rows[1]]
    at = headings.index("身份证号码")
    return [str(row[at]).strip() for row in rows[2:]]


def workbook_about(path):
    import openpyxl
    return dict(openpyxl.load_workbook(path).worksheets[0].iter_rows(values_only=True))


def main():
    pg_server.skip_without_server()
    with pg_server.PgServer() as server:
        server.init_store(xdisplay.suite_program("store_test_schema"))
        store_flow.store_folder("privacy-gate-a", "Gate A", server.connection)
        psql(server, "CREATE ROLE clerk LOGIN IN ROLE postgres_viewer;"
                     " CREATE ROLE chief LOGIN IN ROLE postgres_viewer, postgres_full_view;"
                     " UPDATE vossa.vossa_store SET export_reason_rows = 10")
        masked_folder = viewer_folder("privacy-masked", server, "clerk")
        whole_folder = viewer_folder("privacy-whole", server, "chief")
        with xdisplay.Display("viewer_privacy") as display:
            process, viewer, whole_list = march_list(display, whole_folder)
            whole_detail = detail_image(display, viewer)
            display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, norlen_flow.EXIT)
            display.wait_exit(process)

            process, viewer, masked_list = march_list(display, masked_folder)
            bands = differing_columns(whole_list, masked_list)
            name_band = range(norlen_flow.FIRST_COLUMN_WIDTH, norlen_flow.FIRST_COLUMN_WIDTH + 40)
            if not bands:
                raise DisplayTestError("the masked list looks like the whole one")
            if any(x in name_band for x in bands):
                masked_list.save(os.path.join(display.artifacts, "masked-list.ppm"))
                raise DisplayTestError("the masked list differs in the name column too")
            if detail_image(display, viewer).count_differing(whole_detail) == 0:
                raise DisplayTestError("the masked detail window shows the whole number")

            path = os.path.join(masked_folder, "masked.xlsx")
            export_with_reason(display, viewer, path)
            numbers = workbook_numbers(path)
            if len(numbers) != 30 or not all(MASKED.match(n) for n in numbers):
                raise DisplayTestError(f"the workbook holds {numbers[:3]}... ({len(numbers)} rows)")
            about = workbook_about(path)
            if about.get("导出人") != "clerk" or about.get("导出原因") != "audit 2009-03" or about.get("记录数") != 30:
                raise DisplayTestError(f"the workbook's first sheet says {about}")
            display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, norlen_flow.EXIT)
            display.wait_exit(process)
        reasons = psql(server, "SELECT login || '|' || reason FROM vossa.vossa_access_log WHERE action = 'export'")
        if reasons.strip() != "clerk|audit 2009-03":
            raise DisplayTestError(f"the access log's exports: {reasons!r}")


if __name__ == "__main__":
    xdisplay.run_test(main)
