"""The reader station on its own serial driver ([Reader] Driver=serial) and the frame-level
simulated reader readersim-serial on a pseudo-terminal, against the same station on the reader
library: the demo cards of each kind are read first through the library, then through the
serial line, and each card's window is the same picture and its archived read the same bytes.
On the serial driver the configuration dialog shows the reader's module number under the port
list, and with the plug pulled the station's picture changes (its status line) and reading goes
on once the plug is back, without a restart.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

CONFIG_TITLE = "居民身份证阅读器配置"
STATION_TITLE = "居民身份证阅读器"
CONFIG_TEMPLATE = (308, 195)
START_BUTTON = (22, 172, 56, 16)
MODULE_LINE = (9, 77, 108, 9)  # below the port list

# A resident card, a residence permit and the foreigner's cards of 2017 and 2023.
CARDS = ["01-chen-xiao", "12-chan-kalok", "11-fairweather", "13-novak"]


def write_settings(folder, serial):
    lines = ["[Display]", f"Dialog={1 if serial else 0}", "Sound=0", "Clear=0", "ReservedTime=999",
             "[Save]", "AutoSave=1", "MaxCount=100"]
    if serial:
        lines += ["[Reader]", "Driver=serial", "Device=reader-sim/tty"]
    station.write_gbk_ini(os.path.join(folder, "Vossa.ini"), lines)


def archived_slots(folder):
    """The archive's Info values (the card text in hex) in slot order."""
    try:
        with open(os.path.join(folder, "bmp", "persons.txt"), "rb") as archive:
            lines = archive.read().decode("gbk").splitlines()
    except FileNotFoundError:
        return []
    return [line[5:].strip() for line in lines if line.startswith("Info=")]


def read_card(display, folder, window, card):
    """Lays the card on, waits for its read to be archived, and returns the window's picture."""
    before = len(archived_slots(folder))
    station.lay_card(folder, card)
    poll(f"{card} archived", lambda: len(archived_slots(folder)) > before, 20)
    image = display.wait_still(window)
    station.lay_card(folder, "")
    return image


def same_picture(display, card, library, serial):
    if library.width != serial.width or library.height != serial.height:
        raise DisplayTestError(f"{card}: the window is {serial.width}x{serial.height} on the serial driver, "
                               f"{library.width}x{library.height} on the library")
    if library.data == serial.data:
        return
    changed = library.count_differing(serial)
    if changed:
        library.save(os.path.join(display.artifacts, f"{card}-library.ppm"))
        serial.save(os.path.join(display.artifacts, f"{card}-serial.ppm"))
        raise DisplayTestError(f"{card}: {changed} pixels differ between the library's read and the serial one")


def module_line_shown(display, config):
    """The module number fills the line below the port list once the reader has answered (the
    question under way is a short text)."""
    image = display.dialog_units_image(config, CONFIG_TEMPLATE, MODULE_LINE)
    dark = [x for x in range(image.width) for y in range(image.height) if max(image.pixel(x, y)) < 100]
    return dark and max(dark) > image.width * 0.7


def library_phase(folder):
    write_settings(folder, serial=False)
    with xdisplay.Display("serial-station-library") as display:
        tamsik = display.start([xdisplay.suite_program("tamsik")], cwd=folder)
        window = display.wait_window(STATION_TITLE)
        display.park_pointer()  # no tooltip in the pictures
        pictures = {card: read_card(display, folder, window, card) for card in CARDS}
        display.key("Escape")
        display.wait_exit(tamsik)
    return pictures


def serial_phase(folder, library):
    write_settings(folder, serial=True)
    with xdisplay.Display("serial-station") as display:
        display.start([xdisplay.suite_program("readersim-serial")], cwd=folder)
        poll("the simulator's line", lambda: os.path.islink(os.path.join(folder, "reader-sim", "tty")), 10)
        tamsik = display.start([xdisplay.suite_program("tamsik")], cwd=folder)
        config = display.wait_window(CONFIG_TITLE)
        poll("the module number under the port list", lambda: module_line_shown(display, config), 10)
        display.click_dialog_units(config, CONFIG_TEMPLATE, START_BUTTON)
        window = display.wait_window(STATION_TITLE)
        display.park_pointer()

        first, rest = CARDS[0], CARDS[1:]
        shown = read_card(display, folder, window, first)
        same_picture(display, first, library[first], shown)

        # The plug pulled: the status line changes; put back, the next card reads.
        station.write_gbk_ini(os.path.join(folder, "reader-sim", "reader.ini"), ["[Reader]", "Attached=0"])
        poll("the pulled plug on the station's window", lambda: display.window_image(window).data != shown.data, 10)
        for card in rest:
            same_picture(display, card, library[card], read_card(display, folder, window, card))
        display.key("Escape")
        display.wait_exit(tamsik)


def main():
    folder = station.prepare("serial-station")
    library = library_phase(folder)
    serial_phase(folder, library)
    slots = archived_slots(folder)
    if slots[:len(CARDS)] != slots[len(CARDS):]:
        raise DisplayTestError("the serial reads archived other card texts than the library's")
    bmp = os.path.join(folder, "bmp")
    photos = sorted(name for name in os.listdir(bmp) if name.startswith("P"))
    by_slot = {name.rsplit("_", 1)[1]: name for name in photos}
    for slot in range(1, len(CARDS) + 1):
        with open(os.path.join(bmp, by_slot[f"{slot:05d}.bmp"]), "rb") as a, \
                open(os.path.join(bmp, by_slot[f"{slot + len(CARDS):05d}.bmp"]), "rb") as b:
            if a.read() != b.read():
                raise DisplayTestError(f"slot {slot + len(CARDS)}'s photo differs from slot {slot}'s")


if __name__ == "__main__":
    xdisplay.run_test(main)
