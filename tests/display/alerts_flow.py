"""A listed card at a station, seen by security. A PostgreSQL server of the test's own
holds the store; the station of Gate A and the blacklist manager of the security office
run beside each other. The manager opens 实时告警 from its main window. The listed holder's
card is laid on Gate A's reader: within 2 s of the station's warning the console shows the
hit with the holder's photo, as the station decoded it. Security selects the row, types a
note and presses 拒绝: the server records it under the manager's login with the note, and
the station's warning grows by the decision's lines. Then the server goes away: the console
says so in red, and says it is connected again once the server is back.

Exits 77 (skipped) only when no PostgreSQL server is installed.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blacklist_flow  # noqa: E402
import pg_server  # noqa: E402
import station_flow  # noqa: E402
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

CONSOLE_TITLE = "实时告警"
ALERTS_BUTTON = (308, 240, 50, 20)
NOTE = "suspect card"
PHOTO_SIZE = (102, 126)


def store_folder(name, label, connection):
    folder = station.prepare(name)
    station.write_gbk_ini(os.path.join(folder, "Vossa.ini"), [
        "[Display]", "Dialog=0", "Sound=0", "Clear=0", "[Save]", "AutoSave=1", "MaxCount=100",
        "[Store]", f"Connection={connection}", f"Station={label}"])
    return folder


def picture(path):
    """A BMP file's pixels, as the display tests' images hold them."""
    raw = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    return xdisplay._parse_ppm(raw)


def find_picture(image, wanted):
    """Where the picture stands whole in the image (its top-left corner), or None."""
    row_bytes = wanted.width * 3
    middle = wanted.height // 2
    pattern = wanted.data[middle * row_bytes:(middle + 1) * row_bytes]
    for y in range(middle, image.height - (wanted.height - middle) + 1):
        line = image.data[y * image.width * 3:(y + 1) * image.width * 3]
        at = line.find(pattern)
        while at >= 0:
            if at % 3 == 0:
                x, top = at // 3, y - middle
                if image.crop(x, top, wanted.width, wanted.height).data == wanted.data:
                    return x, top
            at = line.find(pattern, at + 1)
    return None


def red_pixels(image):
    return sum(1 for i in range(0, len(image.data), 3)
               if image.data[i] > 150 and image.data[i + 1] < 60 and image.data[i + 2] < 60)


def server_decision(server):
    return subprocess.run([os.path.join(server.bin, "psql"), server.connection, "-XAt", "-c",
                           "SELECT decision, decided_by, note FROM vossa.vossa_hits"],
                          check=True, capture_output=True, text=True).stdout.strip()


def flow(display, server, gate, security):
    log = os.path.join(display.artifacts, "tamsik-alerts.log")
    if os.path.exists(log):
        os.remove(log)

    def logged(text):
        with open(log, encoding="utf-8", errors="replace") as lines:
            return any(text in line for line in lines)

    display.start([xdisplay.suite_program("tamsik")], cwd=gate, log="tamsik-alerts")
    station_window = display.wait_window(station_flow.STATION_TITLE)
    poll("the station connected to the store", lambda: logged("store: connected"), 20)

    display.start([xdisplay.suite_program("blacklist")], cwd=security)
    manager = station.pass_gate(display, blacklist_flow.MANAGER_TITLE)
    display.click_dialog_units(manager, blacklist_flow.MANAGER_TEMPLATE, ALERTS_BUTTON)
    console = display.wait_window(CONSOLE_TITLE)
    display.wait_still(console)

    # The listed card at Gate A: its photo in the console within 2 s of the warning.
    station.lay_card(gate, "03-ouyang-mingyue")
    warning = display.wait_window(station_flow.WARNING_TITLE, timeout=15)
    warned = time.monotonic()
    photo = picture(os.path.join(gate, "bmp", "image.bmp"))
    if (photo.width, photo.height) != PHOTO_SIZE:
        raise DisplayTestError(f"the station's photo is {photo.width}x{photo.height}")
    at = poll("the holder's photo in the console", lambda: find_picture(display.window_image(console), photo), 10, 0.05)
    took = time.monotonic() - warned
    print(f"the hit's row with its photo in the console {took:.2f} s after the station's warning")
    if took > 2.0:
        raise DisplayTestError(f"the console showed the hit {took:.1f} s after the warning (goal: within 2 s)")

    # The warning says security has it; it keeps its size until the decision comes.
    poll("the hit told to security", lambda: logged("told to security"), 10)
    time.sleep(0.6)
    told_height = display.geometry(warning)[3]

    # 拒绝 with a note: the row selected by a click on its photo, then the note and the
    # buttons by Tab (放行, then 拒绝).
    display.click(console, at[0] + PHOTO_SIZE[0] // 2, at[1] + PHOTO_SIZE[1] // 2)
    display.wait_focus(console)
    display.key("Tab")
    display.type_text(NOTE)
    display.key("Tab", "Tab", "space")
    poll("the decision on the server", lambda: server_decision(server) == f"refuse|vossa|{NOTE}", 10)
    poll("the decision at the station", lambda: logged("decided by security: refuse"), 10)
    grown = poll("the warning grown by the decision's lines",
                 lambda: display.geometry(warning)[3] if display.geometry(warning)[3] >= told_height + 20 else None, 5)
    print(f"the warning grew from {told_height} to {grown} pixels with the decision")
    if station_window not in display.windows(station_flow.STATION_TITLE):
        raise DisplayTestError("the station window went away")

    # The server away: the console says so (in red), and that it is back once it is.
    top_band = lambda: display.window_image(console).crop(0, 0, display.geometry(console)[2], 60)  # noqa: E731
    server.stop()
    poll("the console saying the server is away", lambda: red_pixels(top_band()) > 30, 15)
    server.start()
    poll("the console connected again", lambda: red_pixels(top_band()) == 0, 20)


def main():
    pg_server.skip_without_server()
    with pg_server.PgServer() as server:
        server.init_store(xdisplay.suite_program("store_test_schema"))
        gate = store_folder("alerts-gate-a", "Gate A", server.connection)
        security = store_folder("alerts-security", "Security", server.connection)
        with xdisplay.Display("alerts") as display:
            flow(display, server, gate, security)


if __name__ == "__main__":
    xdisplay.run_test(main)
