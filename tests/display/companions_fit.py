"""The companions as the operator meets them on a 1366 x 768 screen: the blacklist manager
opens whole at its template's size; the record viewer opens at its template's size and
shows an 18-digit number and a full birthday whole in its 120- and 96-pixel columns; Qt's
own save dialog speaks Chinese.
"""

import collections
import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blacklist_flow as manager_flow  # noqa: E402
import norlen_flow as viewer_flow  # noqa: E402
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

SCREEN = (1366, 768)
MANAGER_SIZE = (740, 534)  # 370 x 267 dialog units at 8 x 16 (12-point Song face)
VIEWER_SIZE = (786, 512)  # 524 x 341 dialog units at 6 x 12 (9-point Song face)
# The result list's columns in pixels, up to the birthday: 验卡时间, 姓名, 性别, 身份证号码, 民族, 生日.
COLUMNS = [120, 60, 36, 120, 60, 96]
ID_COLUMN, BIRTH_COLUMN = 3, 5
EM = 12  # the list's 9-point font
SAVE_TITLE = "另存为"  # Qt's own caption of a save dialog, translated


def check_whole_on_screen(display, window, size, what):
    x, y, w, h = display.geometry(window)
    if (w, h) != size or x < 0 or y < 0 or x + w > SCREEN[0] or y + h > SCREEN[1]:
        raise DisplayTestError(f"{what} at {(x, y, w, h)}, expected {size} whole on a {SCREEN} screen")


def ink_bands(image, x0, x1):
    """Runs of rows (top, bottom) holding ink between columns x0 and x1: pixels far from the
    most common colour of their row there."""
    bands, start = [], None
    for y in range(image.height + 1):
        inked = False
        if y < image.height:
            row = [image.pixel(x, y) for x in range(x0, x1)]
            background = collections.Counter(row).most_common(1)[0][0]
            inked = any(abs(sum(p) - sum(background)) > 240 for p in row)
        if inked and start is None:
            start = y
        elif not inked and start is not None:
            bands.append((start, y))
            start = None
    return bands


def check_cell_whole(image, band, x0, x1, ems, what):
    """The text in the cell spans the given number of ems and ends in a full-height glyph,
    not in the dots of an elided text."""
    top, bottom = band
    background = collections.Counter(image.pixel(x, top) for x in range(x0, x1)).most_common(1)[0][0]
    columns = [[y for y in range(top - 2, bottom + 2) if abs(sum(image.pixel(x, y)) - sum(background)) > 240]
               for x in range(x0, x1)]
    inked = [i for i, ys in enumerate(columns) if ys]
    if not inked:
        raise DisplayTestError(f"{what}: no text in the cell")
    span = inked[-1] - inked[0] + 1
    last = columns[inked[-1]] + columns[inked[-1] - 1]
    if span < ems * EM - 6 or span > ems * EM + 2 or max(last) - min(last) < EM // 2:
        raise DisplayTestError(f"{what}: text {span} pixels wide ending in a glyph {max(last) - min(last) + 1} high; "
                               f"expected {ems * EM} pixels ending in a full glyph")


def check_manager(display):
    folder = station.prepare("companions-manager")
    manager_program = display.start([xdisplay.suite_program("blacklist")], cwd=folder)
    manager = station.pass_gate(display, manager_flow.MANAGER_TITLE)
    check_whole_on_screen(display, manager, MANAGER_SIZE, "the blacklist manager")
    display.click_dialog_units(manager, manager_flow.MANAGER_TEMPLATE, manager_flow.EXIT)
    poll("blacklist to end", lambda: manager_program.poll() is not None, 10)


def check_viewer(display):
    folder = station.prepare("companions-viewer")
    number = station.with_check("91010519920725014")
    station.write_archive(folder, [("林雨晴", False, number, datetime.datetime(2009, 3, 7, 8, 0, 0)),
                                   ("陈晓", True, station.DEMO_IDS["01-chen-xiao"],
                                    datetime.datetime(2009, 3, 7, 9, 0, 0))])
    viewer_program = display.start([xdisplay.suite_program("norlen")], cwd=folder)
    viewer = station.pass_gate(display, viewer_flow.VIEWER_TITLE)
    check_whole_on_screen(display, viewer, VIEWER_SIZE, "the record viewer")

    # 2009年 > 3月 in the tree lists both reads.
    viewer_flow.pick_march_2009(display, viewer)
    cell = lambda c: (2 + sum(COLUMNS[:c]) + 2, 2 + sum(COLUMNS[:c + 1]) - 2)  # inside the frame and grid
    id_x0, id_x1 = cell(ID_COLUMN)

    def listed():
        image = viewer_flow.list_image(display, viewer)
        return image if len(ink_bands(image, id_x0, id_x1)) >= 3 else None  # heading and two rows

    image = poll("the month's reads listed", listed, 15, 0.3)
    bands = ink_bands(image, id_x0, id_x1)
    for row in (1, 2):
        check_cell_whole(image, bands[row], id_x0, id_x1, 9, f"row {row}'s ID number")
        birth_x0, birth_x1 = cell(BIRTH_COLUMN)
        check_cell_whole(image, bands[row], birth_x0, birth_x1, 7, f"row {row}'s birthday")

    # Qt's own save dialog, behind 输出查询结果, in Chinese.
    known = display.windows()
    display.click_dialog_units(viewer, viewer_flow.VIEWER_TEMPLATE, viewer_flow.EXPORT)
    dialog = display.wait_new_window(known, "the save dialog")
    if display.title(dialog) != SAVE_TITLE:
        raise DisplayTestError(f"the save dialog is titled {display.title(dialog)!r}, expected {SAVE_TITLE!r}")
    display.wait_focus(dialog)
    display.key("Escape")
    poll("the save dialog to close", lambda: dialog not in display.windows(), 10)
    display.click_dialog_units(viewer, viewer_flow.VIEWER_TEMPLATE, viewer_flow.EXIT)
    poll("norlen to end", lambda: viewer_program.poll() is not None, 10)


def main():
    with xdisplay.Display("companions", *SCREEN) as display:
        check_manager(display)
        check_viewer(display)


if __name__ == "__main__":
    xdisplay.run_test(main)
