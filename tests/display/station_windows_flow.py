"""The reader station's other windows in an operator's hands: each window opened over the
configuration dialog or over the reading window (which runs its own modal loop) stands on
top, has the keyboard and closes; the listed holder's warning in the small and medium size
modes; reading going on after printing is cancelled; the window moved by a drag on its face
but not by a click.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_flow as flow  # noqa: E402
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import poll  # noqa: E402

BAUD_BUTTON = (92, 172, 56, 16)
BROWSE_BACKGROUND = (278, 104, 16, 13)
BROWSE_SAVE_PATH = (278, 141, 16, 13)
RESERVED_TIME = (208, 68, 40, 13)
SIZES = {"small": (2, (456, 336)), "medium": (1, (684, 504))}  # menu rows below 大尺寸, window size


def config_windows(display, config):
    at = lambda rect: lambda: display.click_dialog_units(config, flow.CONFIG_TEMPLATE, rect)  # noqa: E731
    display.check_dialog(config, at(BAUD_BUTTON), "the baud dialog")
    display.check_dialog(config, at(BROWSE_BACKGROUND), "the picture file dialog")
    display.check_dialog(config, at(BROWSE_SAVE_PATH), "the save folder dialog")


def start_with_empty_number(display, config):
    """An emptied number field: 开始验卡 answers with a message on top, Enter closes it and
    reading starts."""
    display.click_dialog_units(config, flow.CONFIG_TEMPLATE, RESERVED_TIME)
    display.key("ctrl+a", "BackSpace")
    display.click_dialog_units(config, flow.CONFIG_TEMPLATE, flow.AUTO_SAVE_BOX)

    def start():
        display.click_dialog_units(config, flow.CONFIG_TEMPLATE, flow.START_BUTTON)

    display.check_dialog(config, start, "the message on an empty number", close_keys=("Return",))
    return display.wait_window(flow.STATION_TITLE)


def choose_size(display, station_window, size):
    rows_down, expected = SIZES[size]
    display.click(station_window, 60, 60, button=3)
    display.key("Down", "Right", *(["Down"] * rows_down), "Return")
    poll(f"the {size} window", lambda: display.geometry(station_window)[2:] == expected, 10)


def face_click_and_drag(display, station_window):
    """A click on the face leaves the window in place however the pointer moves on; a drag
    moves it."""
    before = display.geometry(station_window)
    display.click(station_window, 60, 60)
    display.move_pointer_by(120, 60)
    xdisplay.stays("the window in place after a click", lambda: display.geometry(station_window) == before)
    display.drag(station_window, (60, 60), (160, 110))
    poll("the window dragged", lambda: display.geometry(station_window)[:2] != before[:2], 5)


def flow_steps(display, folder, tamsik):
    config = display.wait_window(flow.CONFIG_TITLE)
    config_windows(display, config)
    station_window = start_with_empty_number(display, config)

    display.check_dialog(station_window, lambda: flow.click_tool(display, station_window, flow.PRINT_TOOL), "the print dialog")
    flow.read_card(display, folder, "01-chen-xiao", timeout=10)

    for size, close in (("small", "key"), ("medium", "click")):
        choose_size(display, station_window, size)
        warning = flow.raise_warning(display, folder, station_window)
        if close == "key":
            display.wait_focus(warning)
            display.key("Escape")
        else:
            display.click_rect(warning, flow.warning_button(display, warning))
        display.wait_gone(flow.WARNING_TITLE, timeout=5)
        flow.read_card(display, folder, "02-lin-yuqing" if size == "small" else "04-lan", timeout=8)

    face_click_and_drag(display, station_window)
    display.wait_focus(station_window)
    display.key("Escape")
    display.wait_exit(tamsik)


if __name__ == "__main__":
    xdisplay.run_test(lambda: station.run_flow("station-windows", "tamsik", flow_steps))
