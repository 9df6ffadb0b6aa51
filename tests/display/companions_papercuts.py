"""The companions' small things, as the operator meets them: the gate's message box has an
empty caption; the manager refuses a character GBK cannot hold as it comes in, stores a
20-byte reason whole and shows it whole in the list, without scrolling; the viewer's
男 and 女 labels are not clipped, its 验卡时间 column shows the whole time, and its pager is
reached by the Tab key.
"""

import collections
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blacklist_flow as manager_flow  # noqa: E402
import companions_fit as fit  # noqa: E402
import norlen_flow as viewer_flow  # noqa: E402
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

REASON_BOX = (288, 47, 68, 14)
REASON = "长" * 10  # 20 bytes, the longest reason
MANAGER_EM = 16  # the manager's 12-point face
MALE_BOX, FEMALE_BOX = (299, 19, 31, 14), (330, 19, 26, 14)  # each up to the next control
VIEWER_EM = fit.EM


def ink_runs(image, x0, x1, y0, y1):
    """Runs of columns (left, right) between x0 and x1 holding ink in rows y0 to y1: pixels far
    from the area's most common colour (dark text, or light text on a selected row)."""
    background = sum(collections.Counter(image.pixel(x, y) for x in range(x0, x1) for y in range(y0, y1))
                     .most_common(1)[0][0])
    runs, start = [], None
    for x in range(x0, x1 + 1):
        inked = x < x1 and any(abs(sum(image.pixel(x, y)) - background) > 240 for y in range(y0, y1))
        if inked and start is None:
            start = x
        elif not inked and start is not None:
            runs.append((start, x - 1))
            start = None
    return runs


def gate_box_caption(display):
    """A wrong password at the gate: the box's caption is empty."""
    gate = display.wait_window(station.GATE_TITLE)
    display.wait_focus(gate)
    display.key("Tab")
    display.type_text("x")
    known = display.windows()
    display.key("Return")
    box = display.wait_new_window(known, "the gate's message")
    caption = display.title(box)
    if caption.strip():
        raise DisplayTestError(f"the gate's message box is captioned {caption!r}")
    display.key("Return")
    poll("the message to close", lambda: box not in display.windows(), 5)
    display.wait_focus(gate)
    display.key("ctrl+a", "BackSpace", "Return")  # the password box, emptied


def check_manager(display):
    folder = station.prepare("papercuts-manager")
    program = display.start([xdisplay.suite_program("blacklist")], cwd=folder)
    gate_box_caption(display)
    manager = display.wait_window(manager_flow.MANAGER_TITLE)

    # 😀 between two halves of the reason is refused as it comes in (here pasted, as typing
    # it through xdotool's key remapping is unreliable); the reason fits whole.
    manager_flow.enter_number(display, manager, manager_flow.NEW_ID)
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=(REASON[:5] + "😀" + REASON[5:]).encode(),
                   env=display.tool_env, check=True)
    display.click_dialog_units(manager, manager_flow.MANAGER_TEMPLATE, REASON_BOX)
    display.key("ctrl+a", "BackSpace", "ctrl+v")
    display.click_dialog_units(manager, manager_flow.MANAGER_TEMPLATE, manager_flow.ADD)
    line = poll("the number in blacklist.txt", lambda: manager_flow.listed_line(folder, manager_flow.NEW_ID), 10)
    stored = line.split(";", 1)[1].strip()
    if stored != REASON:
        raise DisplayTestError(f"the reason was stored as {stored!r}, expected {REASON!r}")

    # The new entry's row ends in the reason's last ideograph, as the list shows it.
    display.park_pointer()
    image = display.dialog_units_image(manager, manager_flow.MANAGER_TEMPLATE, manager_flow.LIST)
    bands = fit.ink_bands(image, 4, image.width - 24)
    if not bands:
        raise DisplayTestError("no rows in the list")
    top, bottom = bands[0]
    # The row's own colour runs to the list's scroll bar: the text may reach that far.
    background = collections.Counter(image.pixel(x, top) for x in range(4, image.width)).most_common(1)[0][0]
    right = max(x for x in range(4, image.width) if image.pixel(x, top) == background) + 1
    runs = ink_runs(image, 4, right, top, bottom + 1)
    last = runs[-1] if runs else None
    if not last or last[1] - last[0] + 1 < MANAGER_EM * 2 // 3:
        raise DisplayTestError(f"the row does not end in a whole ideograph: {runs[-3:]}")
    display.click_dialog_units(manager, manager_flow.MANAGER_TEMPLATE, manager_flow.EXIT)
    display.wait_exit(program)


def check_sex_labels(display, viewer):
    """Each box's label glyph shows at its full width, right of the box's indicator."""
    _, _, w, h = display.geometry(viewer)
    for label, (x, y, cx, cy) in (("男", MALE_BOX), ("女", FEMALE_BOX)):
        image = display.dialog_units_image(viewer, viewer_flow.VIEWER_TEMPLATE, (x, y, cx, cy))
        runs = ink_runs(image, 0, image.width, 0, image.height)
        glyph = runs[-1] if runs else (0, -1)
        if glyph[1] - glyph[0] + 1 < VIEWER_EM * 3 // 4:
            raise DisplayTestError(f"the {label} label is {glyph[1] - glyph[0] + 1} pixels wide, clipped ({runs})")


def check_time_column(display, viewer):
    """The list's first column shows 19 characters: a date and a time to the second."""
    x0, x1 = 2 + 2, 2 + fit.COLUMNS[0] - 2
    image = viewer_flow.list_image(display, viewer)
    bands = fit.ink_bands(image, x0, x1)
    for row in (1, 2):
        fit.check_cell_whole(image, bands[row], x0, x1, 9.5, f"row {row}'s time")


def check_pager_by_tab(display, viewer):
    """From the tree, Tab goes round to the pager: 查询, 退出, 输出查询结果, the list, the pager."""
    before = viewer_flow.list_image(display, viewer)
    display.key(*["Tab"] * 5, "Right")
    viewer_flow.wait_list_change(display, viewer, before, "the next page by the keyboard")


def check_viewer(display):
    folder = station.prepare("papercuts-viewer")
    station.write_archive(folder, viewer_flow.prepared_reads())
    program = display.start([xdisplay.suite_program("norlen")], cwd=folder)
    viewer = station.pass_gate(display, viewer_flow.VIEWER_TITLE)
    check_sex_labels(display, viewer)
    viewer_flow.pick_march_2009(display, viewer)
    poll("the month's reads listed", lambda: len(fit.ink_bands(viewer_flow.list_image(display, viewer), 4, 100)) > 3,
         15, 0.3)
    check_time_column(display, viewer)
    check_pager_by_tab(display, viewer)
    display.click_dialog_units(viewer, viewer_flow.VIEWER_TEMPLATE, viewer_flow.EXIT)
    display.wait_exit(program)


def main():
    with xdisplay.Display("companions-papercuts", *fit.SCREEN) as display:
        check_manager(display)
        check_viewer(display)


if __name__ == "__main__":
    xdisplay.run_test(main)
