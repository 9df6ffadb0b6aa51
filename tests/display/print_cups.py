"""Printing through a real print system: a cupsd of the test's own with three cups-pdf
printers, one whose printable area is the whole page, one with hardware margins, and one
refusing jobs. The station's print dialog and the card detail window's (the record viewer's)
each print to the first two, accepted with Enter on the printer the dialog offers (the
system's default); each PDF is read back to pixels at 254 dpi (a pixel a tenth of a
millimetre) and both sides of the card must stand at their offsets from the printable area's
corner at 85.6 x 54.0 mm. A job held by a stopped printer is no failure; a refused one is
told: on the station's status line, in a box over the detail window.

Needs root (cupsd and the cups-pdf backend); without it the test reports itself skipped.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cups_server  # noqa: E402
import norlen_flow  # noqa: E402
import station_flow  # noqa: E402
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

POINT = 254 / 72  # tenths of a millimetre
# The printer with margins: left, bottom, right, top in points. The top is under Qt's default
# margin of 10 points and the left over it, so neither default nor zero margins pass.
MARGINS = (12, 20, 16, 6)
PRINTERS = {"zero": (0, 0), "margins": (MARGINS[0] * POINT, MARGINS[3] * POINT)}  # left, top
# The sides' offsets in the settings, in millimetres: front (20, 20), back (30, 100).
OFFSETS_MM = {"front": (20, 20), "back": (30, 100)}
CARD = (856, 540)
TOLERANCE = 3  # tenths of a millimetre: the printer's dots and the PDF's rendering


def write_settings(folder):
    station.write_gbk_ini(os.path.join(folder, "Vossa.ini"), [
        "[Display]", "Dialog=0", "Sound=0", "Clear=0", "[Save]", "AutoSave=1",
        "[Print]", "xPosFront=%d" % OFFSETS_MM["front"][0], "yPosFront=%d" % OFFSETS_MM["front"][1],
        "xPosBack=%d" % OFFSETS_MM["back"][0], "yPosBack=%d" % OFFSETS_MM["back"][1]])


def page_pixels(pdf):
    """The PDF's first page in grey at 254 dpi: (width, height, bytes)."""
    raw = subprocess.run(["pdftoppm", "-r", "254", "-gray", "-singlefile", pdf], capture_output=True, check=True).stdout
    fields = raw.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    return width, height, fields[4][-width * height:]


def drawn_box(page, top, bottom):
    """(left, top, width, height) of the drawing between the rows top and bottom."""
    width, _, data = page
    rows = [y for y in range(top, bottom) if min(data[y * width:(y + 1) * width]) < 250]
    if not rows:
        return None
    columns = [x for x in range(width) if any(data[y * width + x] < 250 for y in rows[::4])]
    return (columns[0], rows[0], columns[-1] + 1 - columns[0], rows[-1] + 1 - rows[0])


def check_placement(pdf, printer, who):
    page = page_pixels(pdf)
    corner = PRINTERS[printer]
    between = (OFFSETS_MM["front"][1] * 10 + CARD[1] + OFFSETS_MM["back"][1] * 10) // 2 + int(corner[1])
    for side, rows in (("front", (0, between)), ("back", (between, page[1]))):
        box = drawn_box(page, *rows)
        x, y = OFFSETS_MM[side]
        expected = (corner[0] + x * 10, corner[1] + y * 10, *CARD)
        if box is None or any(abs(a - b) > TOLERANCE for a, b in zip(box, expected)):
            raise DisplayTestError(f"{who} on the printer {printer}: the {side} drawn at {box} (tenths of a mm), "
                                   f"expected {tuple(round(v) for v in expected)}")


def print_through_dialog(display, cups, owner, open_dialog, printer, who):
    """Opens the print dialog, takes the printer it offers with Enter; returns once it closed."""
    cups.make_default(printer)
    known = display.windows()
    open_dialog()
    dialog = display.wait_new_window(known, f"{who}'s print dialog")
    poll(f"{who}'s print dialog above its owner", lambda: display.is_above(dialog, owner), 5)
    display.wait_focus(dialog)
    display.key("Return")
    poll(f"{who}'s print dialog to close", lambda: dialog not in display.windows(), 15)


def print_and_measure(display, cups, owner, open_dialog, printer, who):
    known = cups.pdfs(printer)
    print_through_dialog(display, cups, owner, open_dialog, printer, who)
    check_placement(cups.wait_pdf(printer, known), printer, who)


def status_image(display, station_window):
    """The station's status line: the left half of the bottom twelfth, beside the toolbar."""
    _, _, w, h = display.geometry(station_window)
    return display.window_image(station_window).crop(4, h - h // 12, w // 2, h // 12 - 2)


def station_steps(cups):
    def steps(display, folder, tamsik):
        station_window = display.wait_window(station_flow.STATION_TITLE)
        station_flow.read_card(display, folder, "01-chen-xiao")
        station.lay_card(folder, "")  # taken off: the card shown is the last read
        display.park_pointer()
        display.wait_still(station_window)
        read_ok = status_image(display, station_window)
        open_dialog = lambda: station_flow.click_tool(display, station_window, station_flow.PRINT_TOOL)  # noqa: E731
        for printer in PRINTERS:
            print_and_measure(display, cups, station_window, open_dialog, printer, "the station")

        # A stopped printer holds the job: nothing to tell; it prints once the printer starts.
        known = cups.pdfs("zero")
        cups.stop("zero")
        print_through_dialog(display, cups, station_window, open_dialog, "zero", "the station")
        poll("the job held", lambda: cups.held_jobs("zero"), 10)
        display.park_pointer()
        xdisplay.stays("the status line as it was", lambda: status_image(display, station_window).data == read_ok.data, 3)
        cups.resume("zero")
        check_placement(cups.wait_pdf("zero", known), "zero", "the station, the held job")

        # A refused job: one line on the status line, kept while the reader polls.
        print_through_dialog(display, cups, station_window, open_dialog, "refusing", "the station")
        display.park_pointer()
        poll("a line on the status line", lambda: status_image(display, station_window).data != read_ok.data, 5)
        failed = status_image(display, station_window)
        xdisplay.stays("the failure on the status line", lambda: status_image(display, station_window).data == failed.data, 3)
        if cups.pdfs("refusing"):
            raise DisplayTestError("the refusing printer printed")

        display.wait_focus(station_window)
        display.key("Escape")
        display.wait_exit(tamsik)
    return steps


def detail_steps(cups):
    def steps(display, folder, norlen):
        viewer = norlen_flow.station.pass_gate(display, norlen_flow.VIEWER_TITLE)
        empty = norlen_flow.list_image(display, viewer)
        norlen_flow.pick_march_2009(display, viewer)
        norlen_flow.wait_list_change(display, viewer, empty, "the month's reads listed")
        detail = norlen_flow.open_detail(display, viewer)
        open_dialog = lambda: norlen_flow.click_detail_print(display, detail)  # noqa: E731
        for printer in PRINTERS:
            print_and_measure(display, cups, detail, open_dialog, printer, "the detail window")

        # A refused job: a box over the detail window says so; Enter closes it.
        known = display.windows()
        print_through_dialog(display, cups, detail, open_dialog, "refusing", "the detail window")
        box = display.wait_new_window(known + [detail], "the print failure's box", timeout=10)
        poll("the box above the detail window", lambda: display.is_above(box, detail), 5)
        display.wait_focus(box)
        display.key("Return")
        poll("the box to close", lambda: box not in display.windows(), 5)
        display.wait_focus(detail)
        display.key("Escape")
        poll("the detail window to close", lambda: detail not in display.windows(), 5)
    return steps


def main():
    if os.geteuid() != 0:
        print("skipped: the print system (cupsd and the cups-pdf backend) needs root")
        sys.exit(77)
    with cups_server.CupsServer() as cups:
        cups.add_pdf_printer("zero")
        cups.add_pdf_printer("margins", cups.ppd_with_margins("margins", *MARGINS))
        cups.add_pdf_printer("refusing")
        cups.refuse_jobs("refusing")
        station.run_flow("print-station", "tamsik", station_steps(cups), fill=write_settings)
        station.run_flow("print-detail", "norlen", detail_steps(cups),
                         fill=lambda folder: (write_settings(folder),
                                              station.write_archive(folder, norlen_flow.prepared_reads())))


if __name__ == "__main__":
    xdisplay.run_test(main)
