"""Shared pieces of the real-display tests.

A test opens a Display (its own Xvfb on a free display number, and openbox unless asked
for none), starts the built programs in it as processes, drives them with real XTEST input
through xdotool, and judges by the window stacking, the screen's pixels and the files the
programs write. Everything started here dies with the test, however it ends: each child is
killed when the test process goes away (PR_SET_PDEATHSIG), and a Display closes its
children on exit. Waits poll with a timeout; nothing relies on a fixed sleep.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import time

SUITE_BIN = os.environ.get("SUITE_BIN_DIR", "")
TOOLS = ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import")


class DisplayTestError(AssertionError):
    pass


def _die_with_parent():
    # Runs in the child before exec: a SIGKILLed test (a ctest timeout) leaves no X server.
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    os.setsid()


def poll(what, probe, timeout=20.0, interval=0.1):
    """Calls probe until it returns something truthy and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise DisplayTestError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def stays(what, probe, seconds=1.5, interval=0.1):
    """Fails as soon as probe turns false within the time; for things that must not happen."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not probe():
            raise DisplayTestError(f"{what} did not hold")
        time.sleep(interval)


class Image:
    """An RGB screenshot: width, height and rows of bytes."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, w, h):
        rows = [self.data[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3] for r in range(h)]
        return Image(w, h, b"".join(rows))

    def save(self, path):
        with open(path, "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data)

    def count_differing(self, other, exclude=None):
        """Pixels that differ from the same-sized other image, outside the exclude rect (x, y, w, h)."""
        count = 0
        for y in range(self.height):
            for x in range(self.width):
                if exclude and exclude[0] <= x < exclude[0] + exclude[2] and exclude[1] <= y < exclude[1] + exclude[3]:
                    continue
                if self.pixel(x, y) != other.pixel(x, y):
                    count += 1
        return count


def _parse_ppm(raw):
    fields, pos = [], 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        if raw[pos:pos + 1] == b"#":
            pos = raw.index(b"\n", pos)
            continue
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise DisplayTestError("unexpected screenshot format")
    width, height = int(fields[1]), int(fields[2])
    return Image(width, height, raw[pos + 1:pos + 1 + width * height * 3])


def find_bottom_buttons(image, min_width=20):
    """Rectangles (x, y, w, h) of the controls in the lowest row of a dialog image, left to
    right: the band of rows above the bottom margin that differ from the dialog's background."""
    background = image.pixel(2, image.height - 2)

    def row_plain(y):
        return all(image.pixel(x, y) == background for x in range(2, image.width - 2))

    bottom = image.height - 3
    while bottom > 0 and row_plain(bottom):
        bottom -= 1
    top = bottom
    while top > 0 and not row_plain(top - 1):
        top -= 1
    columns = [any(image.pixel(x, y) != background for y in range(top, bottom + 1)) for x in range(image.width)]
    buttons, start = [], None
    for x, used in enumerate(columns + [False]):
        if used and start is None:
            start = x
        elif not used and start is not None:
            if x - start >= min_width:
                buttons.append((start, top, x - start, bottom + 1 - top))
            start = None
    return buttons


class Display:
    """An X server of our own with an optional window manager, and the programs started in it."""

    def __init__(self, name, width=1366, height=768, window_manager=True):
        missing = [tool for tool in TOOLS if shutil.which(tool) is None]
        if missing:
            raise DisplayTestError("missing display tools (run scripts/install-deps.sh): " + " ".join(missing))
        self.name = name
        self.size = (width, height)
        self.window_manager = window_manager
        self.children = []
        self.artifacts = os.path.join(os.environ.get("DISPLAY_TEST_ARTIFACTS", "display-test-artifacts"), name)
        os.makedirs(self.artifacts, exist_ok=True)
        self.env = dict(os.environ)
        for key in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER"):
            self.env.pop(key, None)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env.setdefault("LANG", "C.UTF-8")
        # The tools print window titles as UTF-8 only under a UTF-8 locale.
        self.tool_env = dict(self.env, LC_ALL="C.UTF-8")

    # Starting and ending

    def __enter__(self):
        try:
            self._start_server()
            if self.window_manager:
                self.start(["openbox", "--sm-disable"])
                poll("openbox", lambda: "window id" in self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            self.save_screenshot("failure")
        self.close()
        return False

    def _start_server(self):
        read_end, write_end = os.pipe()
        w, h = self.size
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{w}x{h}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_die_with_parent)
        os.close(write_end)
        self.children.append(server)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or server.poll() is not None:
                raise DisplayTestError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise DisplayTestError("Xvfb did not report its display")
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = self.tool_env["DISPLAY"] = ":" + number.decode().strip()

    def start(self, argv, cwd=None, log=None):
        """Starts a program on this display; its output goes to the artifacts folder."""
        log = log or os.path.basename(argv[0])
        out = open(os.path.join(self.artifacts, log + ".log"), "ab")
        child = subprocess.Popen(argv, cwd=cwd, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                                 preexec_fn=_die_with_parent)
        out.close()
        self.children.append(child)
        return child

    def wait_exit(self, process, timeout=10.0):
        """Waits for a program started here to end, and checks that it ended well."""
        poll(f"{process.args[0]} to end", lambda: process.poll() is not None, timeout)
        if process.returncode != 0:
            raise DisplayTestError(f"{process.args[0]} ended with {process.returncode}")

    def close(self):
        for child in reversed(self.children):
            if child.poll() is None:
                try:
                    os.killpg(child.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for child in reversed(self.children):
            try:
                child.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()
        self.children = []

    # Looking at windows

    def _run(self, argv, check=False):
        done = subprocess.run(argv, env=self.tool_env, capture_output=True)
        if check and done.returncode != 0:
            raise DisplayTestError(f"{' '.join(argv)} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout.decode("utf-8", errors="replace")

    def title(self, window):
        out = self._run(["xprop", "-id", str(window), "_NET_WM_NAME"])
        if "=" not in out:
            return None
        value = out.split("=", 1)[1].strip()
        return value[1:-1] if value.startswith('"') else None

    def _window_ids(self, visible=True):
        argv = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", ""]
        return [int(line) for line in self._run(argv).split()]

    def windows(self, title=None, visible=True):
        """Programs' windows (ids: those with a title, so no window manager frames), optionally
        with exactly this title; mapped ones only by default."""
        titled = [(w, self.title(w)) for w in self._window_ids(visible)]
        return [w for w, name in titled if name is not None and (title is None or name == title)]

    def wait_window(self, title, timeout=20.0):
        """The one mapped window with this title, once it is there."""
        return poll(f"window {title!r}", lambda: (self.windows(title) or [None])[0], timeout)

    def wait_new_window(self, known, what, timeout=15.0):
        """A mapped window that is not among the known ones (for windows whose title is
        not ours to fix, such as Qt's own dialogs)."""
        def new_window():
            return next((w for w in self.windows() if w not in known and not self._override_redirect(w)), None)

        return poll(what, new_window, timeout)

    def _override_redirect(self, window):
        # Tooltips and menus: never a dialog that was asked for.
        return "Override Redirect State: yes" in self._run(["xwininfo", "-id", str(window)])

    def wait_gone(self, title, timeout=20.0):
        poll(f"window {title!r} to close", lambda: not self.windows(title), timeout)

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen."""
        out = self._run(["xwininfo", "-id", str(window)], check=True)
        value = {}
        for line in out.splitlines():
            key, _, rest = line.strip().partition(":")
            value[key] = rest.strip()
        return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
                int(value["Width"]), int(value["Height"]))

    def stacking(self):
        """Mapped client windows from bottom to top: the window manager's list, or with none
        the root's children (which then are the clients themselves)."""
        if self.window_manager:
            out = self._run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
            if "#" not in out:
                return []
            ids = [int(part, 16) for part in out.split("#", 1)[1].replace(",", " ").split()]
        else:
            # xwininfo lists the root's children from the top down.
            out = self._run(["xwininfo", "-root", "-children"])
            ids = [int(line.split()[0], 16) for line in out.splitlines() if line.strip().startswith("0x")]
            ids.reverse()
        mapped = set(self._window_ids())
        return [w for w in ids if w in mapped]

    def is_above(self, upper, lower):
        order = self.stacking()
        return upper in order and lower in order and order.index(upper) > order.index(lower)

    def minimised(self, window):
        return "_NET_WM_STATE_HIDDEN" in self._run(["xprop", "-id", str(window), "_NET_WM_STATE"]) or \
            "Iconic" in self._run(["xprop", "-id", str(window), "WM_STATE"])

    def motif_hints(self, window):
        """The window's _MOTIF_WM_HINTS (flags, functions, decorations, ...), or None."""
        out = self._run(["xprop", "-id", str(window), "_MOTIF_WM_HINTS"])
        if "=" not in out:
            return None
        return [int(part, 0) for part in out.split("=", 1)[1].replace(",", " ").split()]

    def minimise(self, window):
        """Asks the window manager to minimise the window, as its title bar button would."""
        self._run(["xdotool", "windowminimize", str(window)], check=True)

    def activate(self, window):
        """Asks the window manager to bring the window back and focus it, as a task bar would."""
        self._run(["xdotool", "windowactivate", str(window)])

    def check_dialog(self, owner, open_it, what, close_keys=("Escape",)):
        """Opens a window with open_it() and checks that it stands above its owner, has the
        keyboard and closes by the keys."""
        known = self.windows()
        open_it()
        window = self.wait_new_window(known, what)
        poll(f"{what} above its owner", lambda: self.is_above(window, owner), 5)
        self.wait_focus(window)
        self.key(*close_keys)
        poll(f"{what} to close", lambda: window not in self.windows(), 10)

    # Pictures

    def screenshot(self):
        raw = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                             capture_output=True, check=True).stdout
        return _parse_ppm(raw)

    def window_image(self, window):
        """What the screen shows in the window's rectangle."""
        x, y, w, h = self.geometry(window)
        sx, sy = max(x, 0), max(y, 0)
        w, h = min(w, self.size[0] - sx), min(h, self.size[1] - sy)
        return self.screenshot().crop(sx, sy, w, h)

    def dialog_units_image(self, window, template, rect):
        """What the screen shows of a control placed at rect (x, y, cx, cy) in dialog units on
        a dialog template of template (cx, cy) dialog units."""
        _, _, w, h = self.geometry(window)
        x, y, cx, cy = rect
        return self.window_image(window).crop(int(x * w / template[0]), int(y * h / template[1]),
                                              int(cx * w / template[0]), int(cy * h / template[1]))

    def wait_still(self, window, timeout=10.0):
        """The window's picture once two shots in a row are the same (pending paints landed)."""
        shots = [self.window_image(window)]

        def settled():
            shots.append(self.window_image(window))
            return shots[-1] if shots[-1].data == shots[-2].data else None

        return poll("the window to settle", settled, timeout, 0.3)

    def save_screenshot(self, label):
        try:
            path = os.path.join(self.artifacts, label + ".ppm")
            self.screenshot().save(path)
            print(f"screenshot: {path}", file=sys.stderr)
        except Exception as error:  # a dead server has no picture to give
            print(f"no screenshot: {error}", file=sys.stderr)

    # Input, all through XTEST

    def pointer(self):
        """The pointer's screen position (x, y)."""
        fields = dict(item.split(":", 1) for item in self._run(["xdotool", "getmouselocation"], check=True).split())
        return int(fields["x"]), int(fields["y"])

    def move_pointer(self, x, y):
        """Moves the pointer to the screen position and waits until it is there. A pointer
        already there is left alone: xdotool's --sync would wait for a motion that never
        comes (fifteen seconds) before it gives up."""
        if self.pointer() != (x, y):
            self._run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)

    def click(self, window, x, y, button=1, repeat=1):
        """Moves the pointer to (x, y) inside the window and clicks there (repeat=2: a double-click)."""
        wx, wy, _, _ = self.geometry(window)
        self.move_pointer(wx + x, wy + y)
        self._run(["xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button)], check=True)

    def move_pointer_by(self, dx, dy):
        self._run(["xdotool", "mousemove_relative", "--sync", "--", str(dx), str(dy)], check=True)

    def drag(self, window, start, end, steps=8):
        """Presses the left button at start inside the window, moves to end in steps, releases."""
        wx, wy, _, _ = self.geometry(window)
        self.move_pointer(wx + start[0], wy + start[1])
        self._run(["xdotool", "mousedown", "1"], check=True)
        for step in range(1, steps + 1):
            x = wx + start[0] + (end[0] - start[0]) * step // steps
            y = wy + start[1] + (end[1] - start[1]) * step // steps
            self.move_pointer(x, y)
            time.sleep(0.05)
        self._run(["xdotool", "mouseup", "1"], check=True)

    def park_pointer(self):
        """Moves the pointer to the screen's top left corner, off the programs' windows."""
        self.move_pointer(0, 0)

    def click_fraction(self, window, fx, fy, button=1):
        """Clicks at a point given as fractions of the window's size: a dialog laid out in
        dialog units keeps its controls at the same fractions whatever the units come to."""
        _, _, w, h = self.geometry(window)
        self.click(window, int(w * fx), int(h * fy), button)

    def click_rect(self, window, rect):
        x, y, w, h = rect
        self.click(window, x + w // 2, y + h // 2)

    def click_dialog_units(self, window, template, rect):
        """Clicks the centre of a control placed at rect (x, y, cx, cy) in dialog units on a
        dialog template of template (cx, cy) dialog units."""
        x, y, cx, cy = rect
        self.click_fraction(window, (x + cx / 2) / template[0], (y + cy / 2) / template[1])

    def key(self, *keys):
        """Presses keys (xdotool names, e.g. Return, Escape, ctrl+a) in the focused window."""
        self._run(["xdotool", "key", "--delay", "60"] + list(keys), check=True)

    def type_text(self, text):
        self._run(["xdotool", "type", "--delay", "60", text], check=True)

    def focused(self):
        out = self._run(["xdotool", "getwindowfocus"]).strip()
        return int(out) if out.isdigit() else None

    def wait_focus(self, window, timeout=10.0):
        poll("keyboard focus", lambda: self.focused() == window, timeout)


def scratch_folder(name):
    """An empty folder for one test run under the build's test output."""
    root = os.path.abspath(os.environ.get("DISPLAY_TEST_SCRATCH", "display-test-scratch"))
    folder = os.path.join(root, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def suite_program(name):
    path = os.path.join(SUITE_BIN, name)
    if not os.access(path, os.X_OK):
        raise DisplayTestError(f"program {path} not built")
    return path


def run_test(main):
    """Runs a test's main with a hard time limit below ctest's, so a hang still cleans up."""
    limit = int(os.environ.get("DISPLAY_TEST_LIMIT", "240"))

    def on_alarm(signum, frame):
        raise DisplayTestError(f"test took longer than {limit} s")

    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(1))
    signal.alarm(limit)
    try:
        main()
    except DisplayTestError as error:
        print(f"FAILED: {error}", file=sys.stderr)
        sys.exit(1)
    print("passed")
