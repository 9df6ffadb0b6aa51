"""The record viewer's export of many rows in an operator's hands: a month of 150,000 reads
picked in the tree, 输出查询结果 with a name chosen in the save dialog; a progress dialog
comes up over the viewer and its bar moves as the rows are written; 取消 closes it within
moments, and no workbook lies under the chosen name (nor anything of the export in the
temporary folder); the viewer answers afterwards and its next export is whole.
"""

import datetime
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import norlen_flow  # noqa: E402
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

READS = 150000
NAMES = norlen_flow.NAMES


def many_reads():
    """READS reads spread over March 2009."""
    start = datetime.datetime(2009, 3, 1, 0, 0, 0)
    step = datetime.timedelta(seconds=31 * 86400 // READS)
    return [(NAMES[n % len(NAMES)], n % 2 == 1, station.with_check("9101021990%07d" % n), start + step * n)
            for n in range(READS)]


def fill(folder):
    station.write_gbk_ini(os.path.join(folder, "Vossa.ini"), ["[Save]", f"MaxCount={READS}"])
    station.write_archive(folder, many_reads())
    os.makedirs(os.path.join(folder, "tmp"))


def start_export(display, viewer, path):
    """输出查询结果, the name typed into the save dialog; returns the windows known before."""
    before = display.windows()
    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, norlen_flow.EXPORT)
    dialog = display.wait_new_window(before, "the save dialog")
    display.wait_focus(dialog)
    display.key("ctrl+a")
    display.type_text(path)
    known = [w for w in display.windows() if w != dialog]
    display.key("Return")
    poll("the save dialog to close", lambda: dialog not in display.windows(), 10)
    return known


def flow(display, folder, norlen):
    viewer = station.pass_gate(display, norlen_flow.VIEWER_TITLE)
    empty = norlen_flow.list_image(display, viewer)
    norlen_flow.pick_march_2009(display, viewer)
    norlen_flow.wait_list_change(display, viewer, empty, "the month's reads listed")

    path = os.path.join(folder, "march.xlsx")
    known = start_export(display, viewer, path)
    progress = display.wait_new_window(known, "the export's progress dialog", 10)
    poll("the progress dialog above the viewer", lambda: display.is_above(progress, viewer), 5)
    first = display.window_image(progress)
    time.sleep(0.8)
    later = display.window_image(progress)
    later.save(os.path.join(display.artifacts, "export-progress.ppm"))
    if later.count_differing(first) < 30:
        raise DisplayTestError("the progress dialog's bar did not move")

    buttons = xdisplay.find_bottom_buttons(later)
    if not buttons:
        raise DisplayTestError("no 取消 button on the progress dialog")
    x, y, w, h = buttons[-1]
    display.click(progress, x + w // 2, y + h // 2)
    clicked = time.monotonic()
    poll("the progress dialog to close after 取消", lambda: progress not in display.windows(), 5)
    if time.monotonic() - clicked > 3:
        raise DisplayTestError("取消 took more than 3 s to close the progress dialog")
    # Nothing under the chosen name, now or a moment later, nor in the temporary folder.
    time.sleep(1)
    if os.path.exists(path):
        raise DisplayTestError("a workbook was left under the chosen name after 取消")
    left = [name for name in os.listdir(os.path.join(folder, "tmp")) if name.startswith("norlen-export")]
    if left:
        raise DisplayTestError(f"the cancelled export left {left} in the temporary folder")

    # The viewer goes on: its export, let run, is whole.
    start_export(display, viewer, path)
    poll("the workbook", lambda: os.path.exists(path), 60)
    poll("the progress dialog to close at the end", lambda: len(display.windows(norlen_flow.VIEWER_TITLE)) == 1, 30)
    import openpyxl
    rows = openpyxl.load_workbook(path, read_only=True).active.max_row
    if rows != READS + 2:
        raise DisplayTestError(f"the workbook holds {rows} rows, expected {READS + 2}")

    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, norlen_flow.EXIT)
    display.wait_exit(norlen)


def run():
    folder = station.prepare("norlen-export-progress")
    fill(folder)
    with xdisplay.Display("norlen-export-progress") as display:
        display.env["TMPDIR"] = os.path.join(folder, "tmp")
        flow(display, folder, display.start([xdisplay.suite_program("norlen")], cwd=folder))


if __name__ == "__main__":
    xdisplay.run_test(run)
