"""A desk's day with the cards themselves, in the small window: the blacklist warning
leaves the holder's details in view, and Enter and Esc pressed twice on it close it and
leave the station reading; an expired card raises its
own notice after a listed holder's warning, the status line saying reading is paused (every
status text whole); the read is archived with its check, and the viewer's 核查 filter finds
it alone. A listed foreigner's card of 2017 (15 characters) is added in the manager, found
and double-clicked to its archived read.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blacklist_flow as manager_flow  # noqa: E402
import norlen_flow as viewer_flow  # noqa: E402
import station_flow as flow  # noqa: E402
import station_folder as station  # noqa: E402
import station_windows_flow as windows_flow  # noqa: E402
import status_line  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll, stays  # noqa: E402

EXPIRED_CARD = "20-expired"
EXPIRED_ID = station.with_check("91010219700101011")
FOREIGNER_CARD = "21-deu"
FOREIGNER_ID = "DEU110080123101"
VIEWER_TITLE = "查询身份证信息"
CARD_CHECK_FILTER = (380, 19, 68, 14)


def make_cards(folder):
    """The expired card and the foreigner's card, made by the simulator's card writer."""
    cards = os.path.join(folder, "reader-sim", "cards")
    face = os.path.join(folder, "face.png")
    subprocess.run(["convert", "-size", "102x126", "xc:rgb(90,110,130)", face], check=True)
    common = ["--sex", "1", "--photo", face]
    subprocess.run([xdisplay.suite_program("mkcard"), "--name", "过期", "--nation", "01", "--birth", "19700101",
                    "--address", "云溪省青禾市白鹭区柳荫路1号", "--id", EXPIRED_ID, "--issuer", "青禾市公安局",
                    "--from", "20000101", "--to", "20200101", *common, os.path.join(cards, EXPIRED_CARD)],
                   check=True)
    subprocess.run([xdisplay.suite_program("mkcard"), "--kind", "I", "--english-name", "MUELLER, HANS",
                    "--nationality", "DEU", "--birth", "19801231", "--id", FOREIGNER_ID, "--from", "20200101",
                    "--to", "20400101", "--card-version", "01", "--issuer-code", "1100", *common,
                    os.path.join(cards, FOREIGNER_CARD)], check=True)


def archived_checks(folder):
    """The "Checks" of each slot that has some, by slot name."""
    with open(os.path.join(folder, "bmp", "persons.txt"), "rb") as archive:
        lines = archive.read().decode("gbk").splitlines()
    checks, slot = {}, None
    for line in lines:
        if line.startswith("["):
            slot = line.strip("[]")
        elif line.startswith("Checks=") and line[7:]:
            checks[slot] = line[7:]
    return checks


def read_number(display, folder, card, number, timeout=15):
    """Lays the card on and waits for its read in the archive (a 2017 foreigner's number
    is the first 15 of the 18 characters there)."""
    def reads():
        return sum(1 for archived in station.archived_numbers(folder) if archived.startswith(number))
    before = reads()
    station.lay_card(folder, card)
    poll(f"{card} archived", lambda: reads() > before, timeout)


def clear_of_details(display, warning, station_window):
    """The warning leaves the face's rows from the name down to the address in view."""
    sx, sy, sw, sh = display.geometry(station_window)
    r = (sh - 2) // 24
    details = (sx, sy + 1 + 7 * r, sw, 19 * r // 2 - r)
    wx, wy, ww, wh = display.geometry(warning)
    if wx < details[0] + details[2] and details[0] < wx + ww and wy < details[1] + details[3] and details[1] < wy + wh:
        display.save_screenshot("warning-over-details")
        raise DisplayTestError(f"the warning {(wx, wy, ww, wh)} covers the holder's details {details}")


def twice_on_the_warning(display, folder, station_window, key, gap):
    """The key twice, gap seconds apart, on a fresh warning: it closes, the station stays
    and reads the next card."""
    warning = flow.raise_warning(display, folder, station_window)
    display.wait_focus(warning)
    clear_of_details(display, warning, station_window)
    status_line.check_whole(display, station_window, "读卡已暂停: 请先关闭提示窗口")
    display.key(key)
    time.sleep(gap)
    display.key(key)
    display.wait_gone(flow.WARNING_TITLE, timeout=5)
    stays(f"the station after {key} twice", lambda: display.windows(flow.STATION_TITLE) == [station_window]
          and not display.windows(flow.CONFIG_TITLE))
    flow.read_card(display, folder, "02-lin-yuqing" if key == "Return" else "04-lan", timeout=10)


def station_steps(display, folder, tamsik):
    station_window = flow.start_from_config(display, folder)
    windows_flow.choose_size(display, station_window, "small")
    flow.read_card(display, folder, "01-chen-xiao")
    display.park_pointer()
    status_line.check_whole(display, station_window, "读卡成功! 请放下一张卡...")
    twice_on_the_warning(display, folder, station_window, "Return", 0.3)
    twice_on_the_warning(display, folder, station_window, "Escape", 0.1)

    # The expired card: its notice, Enter closes it, the read kept with its check.
    station.lay_card(folder, EXPIRED_CARD)
    notice = display.wait_window(flow.WARNING_TITLE, timeout=15)
    display.wait_focus(notice)
    poll("the expired read archived", lambda: "expired" in archived_checks(folder).values(), 10)
    display.key("Return")
    display.wait_gone(flow.WARNING_TITLE, timeout=5)
    read_number(display, folder, FOREIGNER_CARD, FOREIGNER_ID)

    time.sleep(1.2)  # past the keys' guard after the notice
    display.activate(station_window)
    display.wait_focus(station_window)
    display.key("Escape")
    display.wait_exit(tamsik)


def viewer_steps(display, folder):
    """核查 set to 已过期, this month picked in the tree: only the expired read is found."""
    viewer_process = display.start([xdisplay.suite_program("norlen")], cwd=folder)
    viewer = station.pass_gate(display, VIEWER_TITLE)
    display.click_dialog_units(viewer, viewer_flow.VIEWER_TEMPLATE, CARD_CHECK_FILTER)
    display.key("Escape", "Down", "Down")  # 全部, 有提示, 已过期
    # The tree opens at this year, at its top: its months follow.
    _, _, w, h = display.geometry(viewer)
    x, y, cx, _ = viewer_flow.TREE
    display.click(viewer, int((x + cx / 2) * w / viewer_flow.VIEWER_TEMPLATE[0]),
                  int((y + 4) * h / viewer_flow.VIEWER_TEMPLATE[1]))
    display.key(*(["Down"] * time.localtime().tm_mon))
    path = os.path.join(folder, "expired.xlsx")
    viewer_flow.export_workbook(display, viewer, path)
    viewer_flow.check_workbook(path, [("过期", True, EXPIRED_ID, None)])
    display.click_dialog_units(viewer, viewer_flow.VIEWER_TEMPLATE, viewer_flow.EXIT)
    display.wait_exit(viewer_process)


def manager_steps(display, folder):
    """The 2017 foreigner's number added, found, and its row double-clicked to the read."""
    station.write_gbk_ini(os.path.join(folder, "blacklist.txt"), ["[BlackList]"])
    manager_process = display.start([xdisplay.suite_program("blacklist")], cwd=folder)
    manager = station.pass_gate(display, manager_flow.MANAGER_TITLE)
    manager_flow.enter_number(display, manager, FOREIGNER_ID)
    display.click_dialog_units(manager, manager_flow.MANAGER_TEMPLATE, manager_flow.ADD)
    poll("the foreigner's number in blacklist.txt", lambda: manager_flow.listed_line(folder, FOREIGNER_ID), 10)
    manager_flow.enter_number(display, manager, FOREIGNER_ID)
    display.click_dialog_units(manager, manager_flow.MANAGER_TEMPLATE, manager_flow.FIND)
    if manager_flow.poll_box_briefly(display):
        raise DisplayTestError("查询 of the listed foreigner's number raised a message")
    _, _, w, h = display.geometry(manager)
    row = (int((manager_flow.LIST[0] + manager_flow.LIST[2] / 3) * w / manager_flow.MANAGER_TEMPLATE[0]),
           int(manager_flow.LIST[1] * h / manager_flow.MANAGER_TEMPLATE[1]) + 10)
    known = display.windows()
    display.click(manager, *row, repeat=2)
    detail = display.wait_new_window(known, "the card detail window")
    display.wait_still(detail)
    if display.windows(manager_flow.BOX_TITLE) or display.windows("Error"):
        raise DisplayTestError("the double-click showed a message instead of the read")
    shown = display.window_image(detail)
    if manager_flow.count_colour(shown, (90, 110, 130)) < 1000:
        display.save_screenshot("foreigner-detail")
        raise DisplayTestError("the detail window does not show the foreigner's archived photo")
    display.wait_focus(detail)
    display.key("Escape")
    poll("the detail window to close", lambda: detail not in display.windows(), 5)
    display.click_dialog_units(manager, manager_flow.MANAGER_TEMPLATE, manager_flow.EXIT)
    display.wait_exit(manager_process)


def flow_steps(display, folder, tamsik):
    station_steps(display, folder, tamsik)
    viewer_steps(display, folder)
    manager_steps(display, folder)


if __name__ == "__main__":
    xdisplay.run_test(lambda: station.run_flow("card-checks", "tamsik", flow_steps, fill=make_cards))
