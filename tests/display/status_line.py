"""The station's status line as the operator sees it: beside the toolbar it wraps onto the
lines it needs at the largest font that keeps the whole text, down to two thirds of the
value font (common/face/card_kind_face.cpp). Judged in the window's pixels: the status
colour's ink, line by line, is as wide as the whole text set at that font."""

from xdisplay import DisplayTestError

STATUS_COLOUR = (128, 0, 64)
TOOLBAR_LEFT_FROM_RIGHT = 289


def units(text):
    """Half-em units: Latin characters one, everything else two."""
    return sum(1 if ord(ch) < 0x100 else 2 for ch in text)


def fitted_height(text, width, height, largest):
    """The cell height the station sets the text at in a box of that size."""
    smallest = 2 * largest // 3
    for cell in range(largest, smallest, -1):
        line_units = 2 * width // cell
        lines, used = 0, 0
        for word in text.split():
            if lines and used + 1 + units(word) <= line_units:
                used += 1 + units(word)
                continue
            lines, used = lines + 1, 0
            for ch in word:
                if used + units(ch) > line_units:
                    lines, used = lines + 1, 0
                used += units(ch)
        if lines * cell <= height:
            return cell
    return smallest


def face_status_box(client_width, client_height):
    """The status line's box left of the toolbar in client coordinates, and the value font."""
    r = client_height // 24
    e = 72 * r // 126
    c = (client_width - 2 * e) // 36
    left, top = e + c, 22 * r + 5
    return (left, top, client_width - TOOLBAR_LEFT_FROM_RIGHT - left, client_height - top), 18 * r // 14


def is_status_ink(pixel):
    return all(abs(a - b) < 40 for a, b in zip(pixel, STATUS_COLOUR))


def check_whole(display, station_window, text):
    """The status line shows the whole text: its ink, summed over its lines, is as wide as
    the text set at the fitted font, and it stays inside its box."""
    image = display.wait_still(station_window)
    (left, top, width, height), value = face_status_box(image.width - 2, image.height - 2)
    cell = fitted_height(text, width, height, value)
    rows = {}
    for y in range(top - 4, top + height + 1):
        xs = [x for x in range(left - 4, left + width + 4) if is_status_ink(image.pixel(x + 1, y + 1))]
        if xs:
            rows[y] = xs
    if not rows:
        raise DisplayTestError(f"no status line for {text!r}")
    first = min(rows)
    inked = 0
    for band in range(first, max(rows) + 1, cell):
        xs = [x for y in range(band, band + cell) for x in rows.get(y, [])]
        if xs:
            inked += max(xs) - min(xs) + 1
    expected = units(text) * cell / 2
    outside = [y for y, xs in rows.items() if y < top or y >= top + height or max(xs) >= left + width]
    if outside or not 0.7 * expected <= inked <= 1.05 * expected:
        display.save_screenshot("status-not-whole")
        raise DisplayTestError(f"the status line {text!r} is not whole: {inked} pixels of ink across its lines "
                               f"for {expected:.0f} at {cell} px, rows outside its box {outside[:3]}")
