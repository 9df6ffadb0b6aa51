"""Every kind of card at the reader station: a resident card, a residence permit (J) and a
foreigner's card of 2017 (I) and 2023 (Y) are laid on the reader in turn. Each one's face
shows its own headline (the two foreigner's cards share one), its number in ink as long as
the number is, and its read lands in the archive with its photo. A card whose kind
character no layout knows is not archived, and reading goes on after it.
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

STATION_TITLE = "居民身份证阅读器"

# The demo deck's cards of each kind (readersim/demo_deck.h) and their numbers.
CARDS = [
    ("01-chen-xiao", " ", station.DEMO_IDS["01-chen-xiao"]),
    ("12-chan-kalok", "J", "810000199003150031"),
    ("11-fairweather", "I", "GBR910086021401"),
    ("13-novak", "Y", "910956197509210017"),
]
NUMBER_CHARS = {" ": 18, "J": 18, "Y": 18, "I": 15}


def last_read_text(folder):
    """The station's last-read card text "basemsg.txt", or None."""
    try:
        with open(os.path.join(folder, "bmp", "basemsg.txt"), "rb") as text:
            return text.read()
    except FileNotFoundError:
        return None


def archived_reads(folder):
    """(kind, number) of each archived read: the kind character at byte 248, the number 15
    characters at 122 on a 2017 foreigner's card and 18 on the others."""
    try:
        with open(os.path.join(folder, "bmp", "persons.txt"), "rb") as archive:
            lines = archive.read().decode("gbk").splitlines()
    except FileNotFoundError:
        return []
    reads = []
    for line in lines:
        if line.startswith("Info="):
            block = bytes.fromhex(line[5:].strip())[:256]
            kind = block[248:250].decode("utf-16-le")
            kind = " " if kind in (" ", "\0") else kind
            chars = NUMBER_CHARS.get(kind, 18)
            reads.append((kind, block[122:122 + 2 * chars].decode("utf-16-le")))
    return reads


def face_units(image):
    """The face's row and column units for the window's client size."""
    r = image.height // 24
    e = 72 * r // 126
    k = image.width - 2 * e
    return r, e, k, k // 36


def headline(image):
    """The second headline row: its ink as a set of dark pixel positions."""
    r, e, k, c = face_units(image)
    band = image.crop(e + 5 * c, 3 * r, image.width - (e + 5 * c), 3 * r)
    return frozenset((x, y) for y in range(band.height) for x in range(band.width) if max(band.pixel(x, y)) < 90)


def number_ink_width(image):
    """From the number's place to the right end of its dark ink, in pixels."""
    r, e, k, c = face_units(image)
    left, top = e + 12 * c, 6 * r + 19 * r // 2
    band = image.crop(left, top, e + 3 * k // 4 - left, 18 * r // 14)
    dark = [x for x in range(band.width) for y in range(band.height) if max(band.pixel(x, y)) < 90]
    return max(dark) + 1 if dark else 0


def lay_and_check(display, folder, window, card, kind, number):
    before = len(archived_reads(folder))
    station.lay_card(folder, card)
    poll(f"{card} archived", lambda: len(archived_reads(folder)) > before, 20)
    slot = len(archived_reads(folder))
    if archived_reads(folder)[-1] != (kind, number):
        raise DisplayTestError(f"{card}: archived {archived_reads(folder)[-1]}, expected {(kind, number)}")
    photo = os.path.join(folder, "bmp", f"P{number}_{slot:05d}.bmp")
    if not os.path.isfile(photo):
        raise DisplayTestError(f"{card}: no archived photo {photo}")

    image = display.wait_still(window)
    r, e, k, c = face_units(image)
    em = 18 * r // 14
    width = number_ink_width(image)
    expected = NUMBER_CHARS[kind] * em / 2
    if not expected - em <= width <= expected + em / 2:
        display.save_screenshot(f"number-{card}")
        raise DisplayTestError(f"{card}: number ink {width} px wide, expected about {expected:.0f}")
    return headline(image)


def check_unknown_kind(display, folder, window):
    """A card of kind Q: read, nothing archived, the next card read and archived as usual."""
    cards = os.path.join(folder, "reader-sim", "cards")
    with open(os.path.join(cards, "12-chan-kalok.msg"), "rb") as permit:
        block = bytearray(permit.read())
    block[248:250] = "Q".encode("utf-16-le")
    with open(os.path.join(cards, "14-unknown.msg"), "wb") as unknown:
        unknown.write(block)
    shutil.copy(os.path.join(cards, "12-chan-kalok.wlt"), os.path.join(cards, "14-unknown.wlt"))
    before = archived_reads(folder)
    station.lay_card(folder, "14-unknown")
    poll("the unknown card read", lambda: last_read_text(folder) == bytes(block[:256]), 10)
    lay_and_check(display, folder, window, "04-lan", " ", station.DEMO_IDS["04-lan"])
    if archived_reads(folder)[:-1] != before:
        raise DisplayTestError("a card of an unknown kind was archived")


def steps(display, folder, tamsik):
    window = display.wait_window(STATION_TITLE)
    headlines = {}
    for card, kind, number in CARDS:
        headlines[kind] = lay_and_check(display, folder, window, card, kind, number)
        station.lay_card(folder, "")
    if not all(headlines.values()):
        raise DisplayTestError("a headline without ink")
    if len({headlines[" "], headlines["J"], headlines["I"]}) != 3:
        raise DisplayTestError("the resident card, the permit and the foreigner's card share a headline")
    if headlines["I"] != headlines["Y"]:
        raise DisplayTestError("the foreigner's cards of 2017 and 2023 have different headlines")
    check_unknown_kind(display, folder, window)
    display.key("Escape")


def fill(folder):
    station.write_gbk_ini(os.path.join(folder, "Vossa.ini"), [
        "[Display]", "Dialog=0", "Sound=0", "Clear=0", "[Save]", "AutoSave=1", "MaxCount=100"])


def main():
    station.run_flow("card-kinds", "tamsik", steps, fill=fill)


if __name__ == "__main__":
    xdisplay.run_test(main)
