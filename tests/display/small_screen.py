"""The reader station on a 640 x 480 screen: the configuration dialog opens whole, with its
four bottom buttons on the screen; 开始验卡 pressed there opens the reading window in the
small mode, 456 x 336 with a one-pixel black border round its client area; Esc ends it all.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from station_flow import CONFIG_TITLE, STATION_TITLE  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

SCREEN = (640, 480)
CONFIG_SIZE = (616, 390)  # 308 x 195 dialog units at the Song face's 8 x 16 base units
SMALL_WINDOW = (456, 336)


def on_screen(rect):
    x, y, w, h = rect
    return x >= 0 and y >= 0 and x + w <= SCREEN[0] and y + h <= SCREEN[1]


def check_config_dialog(display):
    config = display.wait_window(CONFIG_TITLE)
    geometry = display.geometry(config)
    if geometry[2:] != CONFIG_SIZE or not on_screen(geometry):
        raise DisplayTestError(f"configuration dialog at {geometry}, expected {CONFIG_SIZE} on a {SCREEN} screen")
    buttons = xdisplay.find_bottom_buttons(display.window_image(config))
    if len(buttons) != 4:
        display.save_screenshot("config-buttons")
        raise DisplayTestError(f"expected the four bottom buttons, found {buttons}")
    return config, buttons


def check_small_window(display):
    window = display.wait_window(STATION_TITLE)
    geometry = display.geometry(window)
    if geometry[2:] != SMALL_WINDOW or not on_screen(geometry):
        raise DisplayTestError(f"reading window at {geometry}, expected {SMALL_WINDOW} on the screen")
    # The border along the straight edges (the corners are rounded off).
    image = poll("the window painted", lambda: (lambda i: i if i.pixel(0, i.height // 2) == (0, 0, 0) else None)(
        display.window_image(window)), 10, 0.3)
    w, h = SMALL_WINDOW
    for x, y in ((0, h // 2), (w - 1, h // 2), (w // 2, 0), (w // 2, h - 1)):
        if image.pixel(x, y) != (0, 0, 0):
            raise DisplayTestError(f"no border at ({x}, {y}): {image.pixel(x, y)}")
    if image.pixel(1, h // 2) == (0, 0, 0):
        raise DisplayTestError("the border is wider than one pixel")
    return window


def main():
    folder = station.prepare("small-screen")
    with xdisplay.Display("small-screen", *SCREEN) as display:
        tamsik = display.start([xdisplay.suite_program("tamsik")], cwd=folder)
        config, buttons = check_config_dialog(display)
        display.click_rect(config, buttons[0])  # 开始验卡
        window = check_small_window(display)
        display.wait_gone(CONFIG_TITLE)
        display.wait_focus(window)
        display.key("Escape")
        poll("tamsik to end", lambda: tamsik.poll() is not None, 10)


if __name__ == "__main__":
    xdisplay.run_test(main)
