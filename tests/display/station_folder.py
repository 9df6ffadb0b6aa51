"""A scratch station folder for the display tests, prepared the way scripts/run-demo.sh
prepares demo/: our pictures, the demo deck on the simulated reader, a blacklist and an
empty password file. The settings file Vossa.ini is left to the test."""

import os
import struct
import subprocess
import time

import xdisplay



def with_check(first17):
    """The citizen number with its check character."""
    weights = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
    return first17 + "10X98765432"[sum(int(d) * w for d, w in zip(first17, weights)) % 11]


# Some of the demo deck's people (readersim/demo_deck.cpp); 03 is the one we list.
DEMO_IDS = {
    "01-chen-xiao": with_check("91010219850312011"),
    "02-lin-yuqing": with_check("91010519920725014"),
    "03-ouyang-mingyue": with_check("92020119780904012"),
    "04-lan": with_check("91030220010217010"),
}
LISTED_ID = DEMO_IDS["03-ouyang-mingyue"]


def write_gbk_ini(path, lines):
    """Writes UTF-8 lines as a GBK, CR LF file in one step."""
    temporary = path + ".tmp"
    with open(temporary, "wb") as out:
        out.write("".join(line + "\r\n" for line in lines).encode("gbk"))
    os.replace(temporary, path)


def prepare(name, reason="公安协查"):
    folder = xdisplay.scratch_folder(name)
    subprocess.run([xdisplay.suite_program("makeassets"), folder], check=True, stdout=subprocess.DEVNULL)
    cards = os.path.join(folder, "reader-sim", "cards")
    os.makedirs(cards)
    subprocess.run([xdisplay.suite_program("mkcard"), "--demo", cards], check=True, stdout=subprocess.DEVNULL)
    write_gbk_ini(os.path.join(folder, "blacklist.txt"),
                  ["[BlackList]", f"{LISTED_ID}={time.strftime('%Y-%m-%d %H:%M:%S')} ; {reason}"])
    open(os.path.join(folder, "Config.dat"), "wb").close()
    lay_card(folder, "")
    return folder


def run_flow(name, program, steps, size=(1366, 768), window_manager=True, fill=None):
    """Prepares the station folder NAME (fill(folder) adds to it), opens a display and starts
    the program there, then runs steps(display, folder, process)."""
    folder = prepare(name)
    if fill:
        fill(folder)
    with xdisplay.Display(name, *size, window_manager=window_manager) as display:
        process = display.start([xdisplay.suite_program(program)], cwd=folder)
        steps(display, folder, process)


# The password gate both companions open with, found by its template.
GATE_TITLE = "登录"
GATE_TEMPLATE = (118, 86)
GATE_OK = (49, 63, 56, 14)


def pass_gate(display, title):
    """Passes the gate with the empty password of a new folder; returns the window it opens."""
    gate = display.wait_window(GATE_TITLE)
    display.click_dialog_units(gate, GATE_TEMPLATE, GATE_OK)
    window = display.wait_window(title)
    display.wait_gone(GATE_TITLE)
    return window


def lay_card(folder, card):
    """Lays the named demo card on the simulated reader (an empty name takes it off)."""
    write_gbk_ini(os.path.join(folder, "reader-sim", "reader.ini"), ["[Reader]", "Attached=1", f"Card={card}"])


def archived_numbers(folder):
    """The ID numbers of the reads in the archive persons.txt, slot by slot: each "Info" value
    is the card's text block in hex (and a check byte), the number 18 UCS-2 characters at 122."""
    try:
        with open(os.path.join(folder, "bmp", "persons.txt"), "rb") as archive:
            lines = archive.read().decode("gbk").splitlines()
    except FileNotFoundError:
        return []
    blocks = [bytes.fromhex(line[5:].strip())[:256] for line in lines if line.startswith("Info=")]
    return [block[122:158].decode("utf-16-le").strip() for block in blocks]


def archived_count(folder, id_number):
    """How many reads of this number the archive holds."""
    return archived_numbers(folder).count(id_number)


def _card_block(name, male, id_number):
    """A card's 256-byte text block: UCS-2 fields padded with blanks at their offsets."""
    fields = [(0, 15, name), (30, 1, "1" if male else "2"), (32, 2, "01"), (36, 8, "19900101"),
              (52, 35, "云溪省青禾市白鹭区柳荫路18号"), (122, 18, id_number), (158, 15, "青禾市公安局白鹭分局"),
              (188, 8, "20150601"), (204, 8, "20350601")]
    block = bytearray(256)
    for offset, chars, text in fields:
        block[offset:offset + 2 * chars] = text.ljust(chars).encode("utf-16-le")
    return bytes(block)


def _struct_value(data):
    """A profile struct value: the bytes in hex and their sum as a check byte."""
    return (data + bytes([sum(data) % 256])).hex().upper()


def write_archive(folder, reads):
    """Writes bmp/persons.txt holding the reads, given as (name, male, id_number, datetime),
    in slots 1 to n, the way the station archives them."""
    text = "[Summary]\r\ncounter=%05d\r\n" % len(reads)
    for slot, (name, male, id_number, when) in enumerate(reads, 1):
        stamp = struct.pack("<8H", when.year, when.month, (when.weekday() + 1) % 7, when.day, when.hour,
                            when.minute, when.second, 0)
        text += "[%05d]\r\nInfo=%s\r\nTimeStamp=%s\r\n" % (slot, _struct_value(_card_block(name, male, id_number)),
                                                            _struct_value(stamp))
    os.makedirs(os.path.join(folder, "bmp"), exist_ok=True)
    with open(os.path.join(folder, "bmp", "persons.txt"), "wb") as out:
        out.write(text.encode("gbk"))
