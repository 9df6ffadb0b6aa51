"""The blacklist manager in an operator's hands: the password gate with the empty password,
a number added with a reason, found, deleted after the confirmation, blacklist.txt as
expected after each step, a bad number's message closed by a click, and a double-click on
a listed holder's row opening their most recent archived read, photo and all.

Controls are found by their places in the dialog template.
"""

import datetime
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

MANAGER_TITLE = "黑名单"
MANAGER_TEMPLATE = (370, 267)
LIST = (3, 2, 239, 261)
NUMBER = (261, 28, 96, 14)
ADD = (273, 115, 74, 20)
FIND = (273, 149, 74, 20)
DELETE = (273, 183, 74, 20)
EXIT = (273, 217, 74, 20)
BOX_TITLE = "黑名单管理"

NEW_ID = station.DEMO_IDS["01-chen-xiao"]

# The listed holder was read twice, another person in between; each read's archived photo
# is one plain colour, so the detail window shows which read it opened.
NEWEST_PHOTO = (40, 170, 60)
OLDER_PHOTO = (30, 60, 200)


def archive_reads(folder):
    station.write_archive(folder, [("欧阳明月", False, station.LISTED_ID, datetime.datetime(2026, 3, 2, 9, 0)),
                                   ("陈晓", True, NEW_ID, datetime.datetime(2026, 3, 3, 9, 0)),
                                   ("欧阳明月", False, station.LISTED_ID, datetime.datetime(2026, 3, 4, 9, 0))])
    for slot, colour in ((1, OLDER_PHOTO), (3, NEWEST_PHOTO)):
        path = os.path.join(folder, "bmp", "P%s_%05d.bmp" % (station.LISTED_ID, slot))
        subprocess.run(["convert", "-size", "102x126", "xc:rgb(%d,%d,%d)" % colour, "BMP3:" + path], check=True)


def count_colour(image, colour):
    wanted = bytes(colour)
    return sum(1 for i in range(0, len(image.data), 3) if image.data[i:i + 3] == wanted)


def blacklist_text(folder):
    with open(os.path.join(folder, "blacklist.txt"), "rb") as listed:
        return listed.read().decode("gbk")


def listed_line(folder, number):
    return next((line for line in blacklist_text(folder).splitlines() if line.startswith(number + "=")), None)


def enter_number(display, manager, number):
    display.click_dialog_units(manager, MANAGER_TEMPLATE, NUMBER)
    display.key("ctrl+a", "BackSpace")
    display.type_text(number)


def wait_box(display, manager):
    box = display.wait_window(BOX_TITLE, timeout=10)
    poll("the message box above the manager", lambda: display.is_above(box, manager), 5)
    return box


def flow(display, folder, manager_process):
    manager = station.pass_gate(display, MANAGER_TITLE)

    # Added with the first offered reason.
    enter_number(display, manager, NEW_ID)
    display.click_dialog_units(manager, MANAGER_TEMPLATE, ADD)
    line = poll("the number in blacklist.txt", lambda: listed_line(folder, NEW_ID), 10)
    if ";" not in line or not line.split(";", 1)[1].strip():
        raise DisplayTestError(f"the entry has no reason: {line!r}")

    # Found: no message box answers a listed number.
    enter_number(display, manager, NEW_ID)
    display.click_dialog_units(manager, MANAGER_TEMPLATE, FIND)
    if poll_box_briefly(display):
        raise DisplayTestError("查询 of a listed number raised a message")

    # Deleted after the confirmation, which Enter accepts; the demo entry stays.
    display.click_dialog_units(manager, MANAGER_TEMPLATE, DELETE)
    box = wait_box(display, manager)
    display.wait_focus(box)
    display.key("Return")
    poll("the number gone from blacklist.txt", lambda: listed_line(folder, NEW_ID) is None, 10)
    if listed_line(folder, station.LISTED_ID) is None:
        raise DisplayTestError("the delete took the other entry too")

    # A bad number shows its message; a click on its button closes it and nothing is added.
    before = blacklist_text(folder)
    enter_number(display, manager, "12345")
    display.click_dialog_units(manager, MANAGER_TEMPLATE, ADD)
    box = wait_box(display, manager)
    buttons = xdisplay.find_bottom_buttons(display.window_image(box))
    if len(buttons) != 1:
        raise DisplayTestError(f"expected one button on the message, found {buttons}")
    display.click_rect(box, buttons[0])
    display.wait_gone(BOX_TITLE, timeout=5)
    if blacklist_text(folder) != before:
        raise DisplayTestError("a bad number changed blacklist.txt")

    # A double-click on the listed holder's row (the list's only one now) opens their most
    # recent read in the card detail window, above the manager; Esc closes it.
    _, _, w, h = display.geometry(manager)
    row = (int((LIST[0] + LIST[2] / 3) * w / MANAGER_TEMPLATE[0]), int(LIST[1] * h / MANAGER_TEMPLATE[1]) + 10)
    known = display.windows()
    display.click(manager, *row, repeat=2)
    detail = display.wait_new_window(known, "the card detail window")
    poll("the detail window above the manager", lambda: display.is_above(detail, manager), 5)
    display.wait_still(detail)
    shown = display.window_image(detail)
    if count_colour(shown, NEWEST_PHOTO) < 1000 or count_colour(shown, OLDER_PHOTO) > 0:
        display.save_screenshot("blacklist-detail")
        raise DisplayTestError("the detail window does not show the most recent read's photo")
    display.wait_focus(detail)
    display.key("Escape")
    poll("the detail window to close", lambda: detail not in display.windows(), 5)

    display.click_dialog_units(manager, MANAGER_TEMPLATE, EXIT)
    display.wait_exit(manager_process)


def poll_box_briefly(display):
    try:
        return display.wait_window(BOX_TITLE, timeout=1.5)
    except DisplayTestError:
        return None


if __name__ == "__main__":
    xdisplay.run_test(lambda: station.run_flow("blacklist", "blacklist", flow, fill=archive_reads))
