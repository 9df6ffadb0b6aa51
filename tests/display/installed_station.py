"""The installed station on a real display: the packaged tamsik, run from a package
extracted with dpkg -x, with --station and a folder that does not exist yet. It makes the
folder with its pictures, opens its configuration dialog, and 开始验卡 brings up the reading
window drawn over the new folder's background, its settings saved in that folder.

    installed_station.py ROOT    (tests/package/check_package.sh runs it on its scratch root)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdisplay  # noqa: E402
from station_flow import CONFIG_TEMPLATE, CONFIG_TITLE, START_BUTTON, STATION_TITLE  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

STATION_FILES = ("bg.bmp", "front.bmp", "back.bmp", "num.dat", "TAMSIK_FAQ.htm", "Config.dat")


def colours(image, step=7):
    """Distinct colours on a grid of the image: a drawn card face has many, a blank window few."""
    return {image.pixel(x, y) for y in range(0, image.height, step) for x in range(0, image.width, step)}


def main():
    root = sys.argv[1]
    scratch = xdisplay.scratch_folder("installed-station")
    folder = os.path.join(scratch, "stations", "new")
    with xdisplay.Display("installed-station") as display:
        display.start([os.path.join(root, "usr/bin/tamsik"), "--station", folder], cwd=scratch, log="tamsik")
        config = display.wait_window(CONFIG_TITLE, timeout=30)
        missing = [name for name in STATION_FILES if not os.path.isfile(os.path.join(folder, name))]
        if missing:
            raise DisplayTestError(f"the new station folder lacks {missing}")
        display.click_dialog_units(config, CONFIG_TEMPLATE, START_BUTTON)
        window = display.wait_window(STATION_TITLE)
        display.wait_gone(CONFIG_TITLE)
        poll("the card face drawn", lambda: len(colours(display.window_image(window))) > 40, 10)
        if not os.path.isfile(os.path.join(folder, "Vossa.ini")):
            raise DisplayTestError("开始验卡 saved no settings in the new station folder")
        if os.listdir(scratch) != ["stations"]:
            raise DisplayTestError(f"the station wrote into the folder it was started in: {os.listdir(scratch)}")


if __name__ == "__main__":
    xdisplay.run_test(main)
