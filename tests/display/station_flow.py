"""The reader station in an operator's hands: from a folder without Vossa.ini through the
configuration dialog into the reading window, a card read and archived, the listed holder's
warning on top of the window with the card kept on screen, closed by a click, by Enter and by
leaving the window, reading going on after each, and out through Enter and Esc, where a
change that a read-only Vossa.ini cannot take is told in a box.

    station_flow.py            with openbox
    station_flow.py --no-wm    no window manager: the warning still opens and closes by a click,
                               and 退出 leaves while it is open
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

CONFIG_TITLE = "居民身份证阅读器配置"
STATION_TITLE = "居民身份证阅读器"
WARNING_TITLE = "Tamsik"

# The configuration dialog's template, in dialog units: its size and two controls.
CONFIG_TEMPLATE = (308, 195)
AUTO_SAVE_BOX = (15, 124, 10, 10)
START_BUTTON = (22, 172, 56, 16)

# The station window's toolbar: six 39-pixel buttons along the bottom edge, from 289 pixels
# left of the right edge; 配置 is the third, 打印 the fifth, 退出 the last.
TOOLBAR_LEFT_FROM_RIGHT = 289
TOOL_SIZE = 39
CONFIG_TOOL = 2
PRINT_TOOL = 4
EXIT_TOOL = 5

TIMED_CLEAR_SECONDS = 20


def read_card(display, folder, card, timeout=15):
    """Lays the card on the reader and waits until its read is archived."""
    id_number = station.DEMO_IDS[card]
    before = station.archived_count(folder, id_number)
    station.lay_card(folder, card)
    poll(f"{card} archived", lambda: station.archived_count(folder, id_number) > before, timeout)


def raise_warning(display, folder, station_window, card="03-ouyang-mingyue"):
    """Lays the listed card on the reader in place of another one; returns the warning
    window once it stands on top."""
    station.lay_card(folder, card)
    warning = display.wait_window(WARNING_TITLE, timeout=15)
    poll("the warning above the station window", lambda: display.is_above(warning, station_window), 5)
    return warning


def warning_button(display, warning):
    buttons = xdisplay.find_bottom_buttons(display.window_image(warning))
    if len(buttons) != 1:
        raise DisplayTestError(f"expected one button on the warning, found {buttons}")
    return buttons[0]


def click_tool(display, station_window, tool):
    """Clicks the toolbar button numbered tool from the left (0 to 5)."""
    _, _, width, height = display.geometry(station_window)
    x = width - TOOLBAR_LEFT_FROM_RIGHT + tool * TOOL_SIZE + TOOL_SIZE // 2
    y = height - TOOL_SIZE // 2 - 1
    display.click(station_window, x, y)


def start_from_config(display, folder):
    """Ticks 自动保存 in the configuration dialog and presses 开始验卡 with the pointer."""
    config = display.wait_window(CONFIG_TITLE)
    display.click_dialog_units(config, CONFIG_TEMPLATE, AUTO_SAVE_BOX)
    display.click_dialog_units(config, CONFIG_TEMPLATE, START_BUTTON)
    station_window = display.wait_window(STATION_TITLE)
    display.wait_gone(CONFIG_TITLE)
    with open(os.path.join(folder, "Vossa.ini"), "rb") as settings:
        if b"AutoSave=1" not in settings.read():
            raise DisplayTestError("自动保存 was not saved on 开始验卡")
    return station_window


def card_stays_shown(display, station_window, warning):
    """The station window shows the same picture outside the warning past the timed clear."""
    display.park_pointer()  # no tooltip comes or goes meanwhile
    before = display.wait_still(station_window)
    sx, sy, _, _ = display.geometry(station_window)
    wx, wy, ww, wh = display.geometry(warning)
    covered = (wx - sx - 20, wy - sy - 40, ww + 40, wh + 60)  # the box with its frame and shadow
    time.sleep(TIMED_CLEAR_SECONDS + 3)
    after = display.window_image(station_window)
    changed = before.count_differing(after, exclude=covered)
    if changed > 50:
        display.save_screenshot("card-cleared")
        raise DisplayTestError(f"the card changed behind the open warning ({changed} pixels)")


def flow_with_window_manager(display, folder, tamsik):
    """Reading, the warning and its ways out, the configuration and back, the way out."""
    station_window = start_from_config(display, folder)
    read_card(display, folder, "01-chen-xiao")

    # The warning stands on top, the card stays shown while it is open, a click closes it.
    warning = raise_warning(display, folder, station_window)
    card_stays_shown(display, station_window, warning)
    display.click_rect(warning, warning_button(display, warning))
    display.wait_gone(WARNING_TITLE, timeout=5)
    read_card(display, folder, "02-lin-yuqing", timeout=8)

    # The next listed read warns again; Enter closes it.
    warning = raise_warning(display, folder, station_window)
    display.wait_focus(warning)
    display.key("Return")
    display.wait_gone(WARNING_TITLE, timeout=5)
    read_card(display, folder, "04-lan", timeout=8)

    # Leaving the window by 配置 while the warning is open closes it.
    raise_warning(display, folder, station_window)
    click_tool(display, station_window, CONFIG_TOOL)
    config = display.wait_window(CONFIG_TITLE)
    display.wait_gone(WARNING_TITLE, timeout=5)
    display.wait_gone(STATION_TITLE, timeout=5)

    # Enter starts reading again, Enter in the reading window comes back, Esc ends the program;
    # a change that cannot be written (a read-only settings file) is told in a box on the way
    # out, and the file kept.
    display.wait_focus(config)
    display.key("Return")
    station_window = display.wait_window(STATION_TITLE)
    display.wait_focus(station_window)
    display.key("Return")
    config = display.wait_window(CONFIG_TITLE)
    settings = os.path.join(folder, "Vossa.ini")
    with open(settings, "rb") as file:
        written = file.read()
    os.chmod(settings, 0o444)
    display.click_dialog_units(config, CONFIG_TEMPLATE, AUTO_SAVE_BOX)  # 自动保存 off again
    known = display.windows()
    display.wait_focus(config)
    display.key("Escape")
    box = display.wait_new_window(known, "the box telling the settings were not written")
    poll("the box above the configuration", lambda: display.is_above(box, config), 5)
    display.wait_focus(box)
    display.key("Return")
    display.wait_exit(tamsik)
    with open(settings, "rb") as file:
        if file.read() != written:
            raise DisplayTestError("the read-only Vossa.ini was changed")


def flow_without_window_manager(display, folder, tamsik):
    station_window = start_from_config(display, folder)
    warning = raise_warning(display, folder, station_window)
    display.click_rect(warning, warning_button(display, warning))
    display.wait_gone(WARNING_TITLE, timeout=5)
    read_card(display, folder, "02-lin-yuqing", timeout=8)
    # 退出 leaves while the next warning is open.
    raise_warning(display, folder, station_window)
    click_tool(display, station_window, EXIT_TOOL)
    display.wait_exit(tamsik)


def main():
    if "--no-wm" in sys.argv:
        station.run_flow("station-no-wm", "tamsik", flow_without_window_manager, (800, 600), window_manager=False)
    else:
        station.run_flow("station", "tamsik", flow_with_window_manager)


if __name__ == "__main__":
    xdisplay.run_test(main)
