"""The listed holder's warning in front of the operator: it takes the keyboard as it opens,
with and without a window manager, and Enter and Esc close it and nothing else; a click on
the station's face leaves the keyboard on it. Under openbox it also opens above another
program's focused window, asks for no minimise or maximise button, cannot be minimised on
its own, and a minimise of the station does not hide it: it stands in front again with the
keyboard, as it does after the station is activated. Reading goes on after each.

    station_warning.py          with openbox
    station_warning.py --no-wm  no window manager
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import station_flow as flow  # noqa: E402
import station_folder as station  # noqa: E402
import xdisplay  # noqa: E402
from xdisplay import DisplayTestError, poll, stays  # noqa: E402


def closes_alone(display, station_window, key):
    """The key closes the warning and leaves the station reading: no configuration dialog,
    no exit."""
    display.key(key)
    display.wait_gone(flow.WARNING_TITLE, timeout=5)
    stays(f"the station window after {key} on the warning",
          lambda: display.windows(flow.STATION_TITLE) == [station_window] and not display.windows(flow.CONFIG_TITLE))


def keys_reach_the_warning(display, folder, station_window):
    """Both keys, each on a fresh warning; the second after a click on the station's face."""
    warning = flow.raise_warning(display, folder, station_window)
    display.wait_focus(warning)
    closes_alone(display, station_window, "Return")
    flow.read_card(display, folder, "02-lin-yuqing", timeout=8)

    warning = flow.raise_warning(display, folder, station_window)
    display.click(station_window, 40, 40)
    display.wait_focus(warning)
    closes_alone(display, station_window, "Escape")
    flow.read_card(display, folder, "04-lan", timeout=8)


def leave(display, station_window, tamsik):
    display.click(station_window, 40, 40)
    display.wait_focus(station_window)
    display.key("Escape")
    display.wait_exit(tamsik)


def flow_without_window_manager(display, folder, tamsik):
    station_window = flow.start_from_config(display, folder)
    keys_reach_the_warning(display, folder, station_window)
    leave(display, station_window, tamsik)


def in_front_with_keyboard(display, warning, other):
    poll("the warning above the other program's window", lambda: display.is_above(warning, other), 5)
    display.wait_focus(warning)


def flow_with_window_manager(display, folder, tamsik):
    station_window = flow.start_from_config(display, folder)
    keys_reach_the_warning(display, folder, station_window)

    # Another program's window over the station, with the keyboard: the manager's gate.
    display.start([xdisplay.suite_program("blacklist")], cwd=folder)
    gate = display.wait_window(station.GATE_TITLE)
    display.wait_focus(gate)
    warning = flow.raise_warning(display, folder, station_window)
    in_front_with_keyboard(display, warning, gate)

    # It asks for no minimise or maximise button (openbox draws them all the same), and a
    # minimise by the window manager does not keep it hidden.
    hints = display.motif_hints(warning)
    if hints and hints[0] & 3 and (hints[1] & 0x18 or hints[2] & 0x60):
        raise DisplayTestError(f"the warning asks for minimise or maximise: _MOTIF_WM_HINTS {hints}")
    display.minimise(warning)
    poll("the warning back on screen", lambda: warning in display.windows() and not display.minimised(warning), 5)
    in_front_with_keyboard(display, warning, gate)

    # The station minimised (which takes its warning along): the warning comes back at
    # once, in front with the keyboard, and the station with it; then the station restored
    # from the task bar leaves the keyboard on the warning too.
    display.minimise(station_window)
    poll("the warning back on screen", lambda: warning in display.windows() and not display.minimised(warning), 5)
    in_front_with_keyboard(display, warning, gate)
    display.activate(station_window)
    poll("the station shown", lambda: not display.minimised(station_window), 5)
    in_front_with_keyboard(display, warning, gate)
    closes_alone(display, station_window, "Return")
    flow.read_card(display, folder, "01-chen-xiao", timeout=8)
    leave(display, station_window, tamsik)


def main():
    if "--no-wm" in sys.argv:
        station.run_flow("station-warning-no-wm", "tamsik", flow_without_window_manager, (800, 600),
                         window_manager=False)
    else:
        station.run_flow("station-warning", "tamsik", flow_with_window_manager)


if __name__ == "__main__":
    xdisplay.run_test(main)
