"""The record viewer in an operator's hands: the password gate, a month of a prepared
archive picked in the tree, the next page, a sort by a column, a read opened in the card
detail window, and an export through the save dialog whose workbook, read back with
openpyxl, holds the month's reads.

The pickers and buttons are found by their places in the dialog template; the list by the
template too, as the window opens at the template's size.
"""

import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

VIEWER_TITLE = "查询身份证信息"
VIEWER_TEMPLATE = (524, 341)
TREE = (2, 81, 73, 240)
LIST = (77, 81, 445, 240)
NEXT_PAGE = (492, 68, 23, 11)  # the right half of the page arrows
EXPORT = (461, 49, 54, 14)
EXIT = (461, 28, 54, 14)
FIRST_COLUMN_WIDTH = 120  # 验卡时间, in pixels; 姓名 follows

READS = 50  # more than the forty a page holds
NAMES = ["陈晓", "林雨晴", "欧阳明月", "岚", "巴特尔", "卓玛", "王建国"]


def prepared_reads():
    start = datetime.datetime(2009, 3, 7, 8, 0, 0)
    return [(NAMES[n % len(NAMES)], n % 2 == 1, station.with_check("91010219900101%03d" % n),
             start + datetime.timedelta(minutes=7 * n)) for n in range(1, READS + 1)]


def list_image(display, viewer):
    return display.dialog_units_image(viewer, VIEWER_TEMPLATE, LIST)


def wait_list_change(display, viewer, before, what):
    poll(what, lambda: list_image(display, viewer).count_differing(before) > 200, 10, 0.3)
    return list_image(display, viewer)


def pick_march_2009(display, viewer):
    """Focuses the tree and walks to 2009年 > 3月 with the keys."""
    _, _, w, h = display.geometry(viewer)
    x, y, cx, _ = TREE
    display.click(viewer, int((x + cx / 2) * w / VIEWER_TEMPLATE[0]), int((y + 4) * h / VIEWER_TEMPLATE[1]))
    # The tree opens at the years that hold reads: 2009年 may be open already, so it is
    # closed and opened again before its months are walked.
    display.key("Home", "Down", "Down", "Down", "Left", "Right", "Down", "Down", "Down")


def export_workbook(display, viewer, path):
    known = display.windows()
    display.click_dialog_units(viewer, VIEWER_TEMPLATE, EXPORT)
    dialog = display.wait_new_window(known, "the save dialog")
    poll("the save dialog above the viewer", lambda: display.is_above(dialog, viewer), 5)
    display.wait_focus(dialog)
    display.key("ctrl+a")
    display.type_text(path)
    display.key("Return")
    poll("the save dialog to close", lambda: dialog not in display.windows(), 10)
    return poll("the workbook", lambda: os.path.exists(path), 15)


def check_workbook(path, reads):
    import openpyxl
    sheet = openpyxl.load_workbook(path).active
    rows = list(sheet.iter_rows(values_only=True))
    headings = [str(value).strip() if value is not None else "" for value in rows[1]]
    name_at, number_at = headings.index("姓名"), headings.index("身份证号码")
    found = sorted((str(row[name_at]).strip(), str(row[number_at]).strip()) for row in rows[2:])
    expected = sorted((name, number) for name, _, number, _ in reads)
    if found != expected:
        raise DisplayTestError(f"the workbook holds {found[:3]}... ({len(found)} rows), expected {len(expected)} reads")


def name_heading(display, viewer):
    """Where the list's 姓名 heading is on the viewer."""
    _, _, w, h = display.geometry(viewer)
    return (int(LIST[0] * w / VIEWER_TEMPLATE[0]) + FIRST_COLUMN_WIDTH + 25, int(LIST[1] * h / VIEWER_TEMPLATE[1]) + 8)


def open_detail(display, viewer):
    """A double-click on the first row opens the read in the card detail window, on top."""
    known = display.windows()
    heading = name_heading(display, viewer)
    display.click(viewer, heading[0], heading[1] + 22, repeat=2)
    detail = display.wait_new_window(known, "the card detail window")
    poll("the detail window above the viewer", lambda: display.is_above(detail, viewer), 5)
    return detail


def click_detail_print(display, detail):
    """Its printer button: 36 pixels, 108 from the right, 38 from the bottom."""
    _, _, dw, dh = display.geometry(detail)
    display.click(detail, dw - 90, dh - 20)


def flow(display, folder, norlen):
    viewer = station.pass_gate(display, VIEWER_TITLE)
    empty = list_image(display, viewer)

    pick_march_2009(display, viewer)
    first_page = wait_list_change(display, viewer, empty, "the month's reads listed")

    display.click_dialog_units(viewer, VIEWER_TEMPLATE, NEXT_PAGE)
    second_page = wait_list_change(display, viewer, first_page, "the next page")

    display.click(viewer, *name_heading(display, viewer))
    wait_list_change(display, viewer, second_page, "the page sorted by name")

    # The detail window's printer button opens the print dialog on top; Esc closes both.
    detail = open_detail(display, viewer)
    display.check_dialog(detail, lambda: click_detail_print(display, detail), "the detail window's print dialog")
    display.wait_focus(detail)
    display.key("Escape")
    poll("the detail window to close", lambda: detail not in display.windows(), 5)

    path = os.path.join(folder, "march.xlsx")
    export_workbook(display, viewer, path)
    check_workbook(path, prepared_reads())

    display.click_dialog_units(viewer, VIEWER_TEMPLATE, EXIT)
    display.wait_exit(norlen)


if __name__ == "__main__":
    xdisplay.run_test(lambda: station.run_flow("norlen", "norlen", flow,
                                               fill=lambda folder: station.write_archive(folder, prepared_reads())))
