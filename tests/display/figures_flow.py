"""The viewer's 统计 view and its pager on a screen of 1024 x 768, in an operator's hands.
A month of 130 reads (March 2009, over three weeks) lies in a desk's archive and, loaded
with storeimport, on a PostgreSQL server of the test's own.

On the desk's archive: the month picked in the tree, 统计 opens a window that fits the
screen and draws its charts (bars of the days and of the hours), and 保存图片... saves the
chart shown through the save dialog as a PNG picture of it. The pager's End shows the last
page, and a click on 验卡时间 turns that page round: the newest reads first.

On the store: the same month, End on the pager shows the same last page as the archive's,
and a click on 验卡时间 shows the newest reads of the whole result, as the archive's last
page turned round shows them; 统计 draws the store's charts, and its look is a line of the
access log.

Exits 77 (skipped) only when no PostgreSQL server is installed.
"""

import datetime
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import norlen_flow  # noqa: E402
import pg_server  # noqa: E402
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

FIGURES_BUTTON = (2, 66, 73, 13)
PREVIOUS_PAGE = (469, 68, 23, 11)  # the left half of the page arrows: nothing to turn to on page 1
FIGURES_TITLE = "统计"
READS = 130  # four pages, the last of ten reads
LAST_PAGE_ROWS = READS % 40
BAR_BLUE = (32, 159, 223)  # the chart theme's first bar colour


def month_reads():
    """A read every 4 hours and 7 minutes from 2009-03-07 08:00 on, to the 29th."""
    start = datetime.datetime(2009, 3, 7, 8, 0, 0)
    return [(norlen_flow.NAMES[n % len(norlen_flow.NAMES)], n % 2 == 1, station.with_check("91010219900101%03d" % n),
             start + datetime.timedelta(minutes=247 * n)) for n in range(1, READS + 1)]


def viewer_folder(name, store_connection=None):
    folder = station.prepare(name)
    lines = ["[Display]", "Dialog=0", "Sound=0", "Clear=0", "[Save]", "AutoSave=1", "MaxCount=200"]
    if store_connection:
        lines += ["[Store]", f"Connection={store_connection}", "Station=Gate A"]
    station.write_gbk_ini(os.path.join(folder, "Vossa.ini"), lines)
    station.write_archive(folder, month_reads())
    if store_connection:
        subprocess.run([xdisplay.suite_program("storeimport"), folder], check=True, stdout=subprocess.DEVNULL)
    return folder


def bar_pixels(image):
    return sum(1 for y in range(0, image.height, 2) for x in range(0, image.width, 2)
               if all(abs(a - b) <= 12 for a, b in zip(image.pixel(x, y), BAR_BLUE)))


def list_rows(display, viewer):
    """The top of the result list: its heading and its first rows (fewer than the last page
    holds, whatever a row's height), without the edge where a vertical scroll bar comes."""
    image = norlen_flow.list_image(display, viewer)
    return image.crop(0, 0, image.width - 24, min(image.height, 22 + 21 * 6))


def open_figures(display, viewer):
    known = display.windows()
    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, FIGURES_BUTTON)
    window = display.wait_new_window(known, "the 统计 window")
    if display.title(window) != FIGURES_TITLE:
        raise DisplayTestError(f"the new window is {display.title(window)!r}")
    x, y, w, h = display.geometry(window)
    # Its title bar above it on the screen too.
    if x < 0 or y < 15 or x + w > display.size[0] or y + h > display.size[1]:
        raise DisplayTestError(f"the 统计 window at {(x, y, w, h)} does not fit the screen {display.size}")
    poll("the day chart's bars", lambda: bar_pixels(display.window_image(window)) > 500, 20, 0.3)
    return window


def check_charts(display, window):
    """The hours' chart has bars too (Ctrl+Tab turns to its tab)."""
    days = display.wait_still(window)
    display.wait_focus(window)
    display.key("ctrl+Tab")
    poll("the hours' chart", lambda: display.window_image(window).count_differing(days) > 2000, 10, 0.3)
    if bar_pixels(display.window_image(window)) < 200:
        raise DisplayTestError("the hours' chart has no bars")
    display.key("ctrl+shift+Tab")
    poll("the day chart again", lambda: display.window_image(window).count_differing(days) == 0, 10, 0.3)


def save_chart(display, window, path):
    save = xdisplay.find_bottom_buttons(display.window_image(window))[-3]
    known = display.windows()
    display.click_rect(window, save)
    dialog = display.wait_new_window(known, "the picture's save dialog")
    display.wait_focus(dialog)
    display.key("ctrl+a")
    display.type_text(path)
    display.key("Return")
    poll("the save dialog to close", lambda: dialog not in display.windows(), 10)
    poll("the picture", lambda: os.path.exists(path), 10)
    with open(path, "rb") as picture:
        data = picture.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise DisplayTestError("the saved chart is not a PNG picture")
    width, height = struct.unpack(">II", data[16:24])
    if width < 600 or height < 400:
        raise DisplayTestError(f"the saved chart is only {width} x {height}")


def end_and_newest(display, viewer):
    """End on the pager, then a click on 验卡时间: the list after each."""
    empty = norlen_flow.list_image(display, viewer)
    norlen_flow.pick_march_2009(display, viewer)
    first = norlen_flow.wait_list_change(display, viewer, empty, "the month's first page")
    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, PREVIOUS_PAGE)
    display.key("End")
    norlen_flow.wait_list_change(display, viewer, first, "the last page")
    display.wait_still(viewer)
    last = list_rows(display, viewer)
    _, _, w, h = display.geometry(viewer)
    heading = (int(norlen_flow.LIST[0] * w / norlen_flow.VIEWER_TEMPLATE[0]) + 20,
               int(norlen_flow.LIST[1] * h / norlen_flow.VIEWER_TEMPLATE[1]) + 8)
    display.click(viewer, *heading)
    poll("the list sorted by 验卡时间", lambda: list_rows(display, viewer).count_differing(last) > 200, 10, 0.3)
    display.wait_still(viewer)
    return last, list_rows(display, viewer)


def archive_flow(display, folder):
    norlen = display.start([xdisplay.suite_program("norlen")], cwd=folder)
    viewer = station.pass_gate(display, norlen_flow.VIEWER_TITLE)
    last, newest = end_and_newest(display, viewer)
    figures = open_figures(display, viewer)
    check_charts(display, figures)
    save_chart(display, figures, os.path.join(folder, "每日读卡.png"))
    display.key("Escape")
    poll("the 统计 window to close", lambda: figures not in display.windows(), 10)
    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, norlen_flow.EXIT)
    display.wait_exit(norlen)
    return last, newest


def store_flow(display, folder, server, archive_last, archive_newest):
    norlen = display.start([xdisplay.suite_program("norlen")], cwd=folder)
    viewer = station.pass_gate(display, norlen_flow.VIEWER_TITLE)
    # The station and clock columns lie to the right, out of the list's view: the rows look
    # as the archive's do.
    last, newest = end_and_newest(display, viewer)
    if last.count_differing(archive_last):
        last.save(os.path.join(display.artifacts, "store-last-page.ppm"))
        raise DisplayTestError("End on the store shows another page than the archive's last")
    if newest.count_differing(archive_newest):
        newest.save(os.path.join(display.artifacts, "store-newest.ppm"))
        raise DisplayTestError("验卡时间 on the store does not show the newest reads of the whole result first")

    figures = open_figures(display, viewer)
    display.key("Escape")
    poll("the 统计 window to close", lambda: figures not in display.windows(), 10)
    display.click_dialog_units(viewer, norlen_flow.VIEWER_TEMPLATE, norlen_flow.EXIT)
    display.wait_exit(norlen)
    log = subprocess.run([os.path.join(server.bin, "psql"), server.connection, "-XAt", "-c",
                          "SELECT action, criteria, rows FROM vossa.vossa_access_log ORDER BY seq"],
                         check=True, capture_output=True, text=True).stdout.splitlines()
    march = "2009-03-01 00:00:00 .. 2009-03-31 23:59:59"
    for line in (f"page|{march}|{LAST_PAGE_ROWS}", f"page|{march}|40", f"figures|{march}|0"):
        if line not in log:
            raise DisplayTestError(f"the access log lacks {line!r}: {log[-6:]}")


def main():
    pg_server.skip_without_server()
    with pg_server.PgServer() as server:
        server.init_store(xdisplay.suite_program("store_test_schema"))
        local = viewer_folder("figures-archive")
        shared = viewer_folder("figures-store", server.connection)
        with xdisplay.Display("figures", 1024, 768) as display:
            last, newest = archive_flow(display, local)
            store_flow(display, shared, server, last, newest)


if __name__ == "__main__":
    xdisplay.run_test(main)
