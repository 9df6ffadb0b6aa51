"""The reading window without a mouse, and under the hand: Shift+F10 opens the context menu,
which holds the toolbar's commands (打印, reached by the arrow keys, opens the print dialog);
the toolbar's shortcuts do their commands (Ctrl+P prints, Ctrl+M minimises, Ctrl+B starts
the blacklist manager); a drag on the face moves the window as far as the pointer went; in
the small size mode the status line after a read is whole, on the lines it needs.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_flow as flow  # noqa: E402
import station_folder as station  # noqa: E402
import station_windows_flow as windows_flow  # noqa: E402
import status_line  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll  # noqa: E402

# Rows of the context menu down to 打印: 查看, 声效, 黑名单, 查询, 最小化, 打印.
PRINT_ROWS_DOWN = 6


def opens_print_dialog(display, station_window, keys):
    """The keys open Qt's print dialog over the window (not the configuration), and Esc
    closes it; reading goes on."""
    known = display.windows()
    display.wait_focus(station_window)
    display.key(*keys)
    dialog = display.wait_new_window(known, f"the print dialog after {' '.join(keys)}")
    if display.title(dialog) == flow.CONFIG_TITLE or station_window not in display.windows():
        raise DisplayTestError(f"{' '.join(keys)} left the reading window for the configuration")
    display.wait_focus(dialog)
    display.key("Escape")
    poll("the print dialog to close", lambda: dialog not in display.windows(), 10)


def drag_follows_pointer(display, station_window):
    before = display.geometry(station_window)
    display.drag(station_window, (60, 60), (160, 110))
    moved = poll("the window dragged", lambda: (lambda g: g if g[:2] != before[:2] else None)(
        display.geometry(station_window)), 5)
    shift = (moved[0] - before[0], moved[1] - before[1])
    if abs(shift[0] - 100) > 1 or abs(shift[1] - 50) > 1:
        raise DisplayTestError(f"the window moved by {shift} for a drag of (100, 50)")


def status_whole(display, folder, station_window):
    windows_flow.choose_size(display, station_window, "small")
    flow.read_card(display, folder, "02-lin-yuqing", timeout=10)
    display.park_pointer()
    status_line.check_whole(display, station_window, "读卡成功! 请放下一张卡...")


def flow_steps(display, folder, tamsik):
    station_window = flow.start_from_config(display, folder)
    flow.read_card(display, folder, "01-chen-xiao")

    opens_print_dialog(display, station_window, ["shift+F10"] + ["Down"] * PRINT_ROWS_DOWN + ["Return"])
    flow.read_card(display, folder, "04-lan", timeout=10)
    opens_print_dialog(display, station_window, ["ctrl+p"])

    display.key("ctrl+m")
    poll("the window minimised by Ctrl+M", lambda: display.minimised(station_window), 5)
    display.activate(station_window)
    poll("the window restored", lambda: not display.minimised(station_window), 5)
    display.wait_focus(station_window)
    display.key("ctrl+b")
    display.wait_window(station.GATE_TITLE)  # the manager, found beside the station program

    drag_follows_pointer(display, station_window)
    status_whole(display, folder, station_window)
    display.activate(station_window)
    display.wait_focus(station_window)
    display.key("Escape")
    display.wait_exit(tamsik)


if __name__ == "__main__":
    xdisplay.run_test(lambda: station.run_flow("station-keyboard", "tamsik", flow_steps))
