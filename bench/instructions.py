"""Instructions per call of the shipped 32-bit code, counted on the emulated
i386 CPU of tests/emulated: every output export of lib.dll in both modes, and
every output routine of the runtime library, whose objects are linked
unchanged into a probe DLL. Every instruction executed between a call and its
return counts once; so does every repeat of a string instruction. The figures
are the same on every machine.

usage: instructions.py LIB.DLL PROBE.DLL
Prints a Markdown table: routine, instructions, per character or byte where
the work is a run, the goal where there is one, and the floor: the fewest
instructions that a hand-written i386 sequence for the same work, with the
same limits and never reading a text past its zero byte, was measured to
take. Below it, how each floor is reached.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "emulated"))
from machine import DATA_BASE, DATA_SIZE, SENTINEL, STACK_BASE, STACK_SIZE, Fault, Machine  # noqa: E402
from unicorn import UC_HOOK_CODE  # noqa: E402
from unicorn.x86_const import UC_X86_REG_EAX, UC_X86_REG_ESP  # noqa: E402

BYTE_MODE, CELL_MODE = 0xFFFFFFFF, 0
DESC = DATA_BASE + 0x100
TEXT = DATA_BASE + 0x1000
HEX_VALUE, DECIMAL_VALUE = 0x00BC614E, 12345678
# Floors by routine (and mode where they differ): instructions a call, or a
# character for a run, and how the hand-written sequence gets there.
FLOORS = {
    "Och": (12, "value, descriptor and block loaded and tested, mode and length compared, one store, "
                "the length raised where it lies"),
    "Say": ({"ByteMode": 1.65, "CellMode": 3.54},
            "repne scasb to the zero byte, then rep movsd (bytes) or lodsb, stosw (cells)"),
    "Ohd": (24, "a 256-entry table of digit pairs, four reads, written in place"),
    "Oin": ({"ByteMode": 37, "CellMode": 38}, "two digits a division by 100 from a table of pairs"),
    "New": ({"CellMode": 68}, "the row's remaining cells by rep stosd"),
    "Freshl": ({"ByteMode": 524, "CellMode": 1558},
               "rep stosd over what is stored (500 or 1,536 double words), the rest only counted"),
    "PutChar": (8, "block and length tested, one store, the length raised"),
    "PutText": (1.59, "repne scasb to the zero byte, then rep movsd"),
    "PutLine": (2.73, "a scan for the first control byte, then rep movsd; runs between TABs"),
    "PutDecimal": (33, "as Oin"),
    "PutHexDword": (20, "as Ohd"),
    "PutNewline": (7, "both bytes as one 16-bit store"),
    "ClearOutput": (0.25, "rep stosd over 16,384 double words"),
}
# Which rows the floors are for: the 80-character texts, Oin and PutDecimal
# of 12345678, New and Freshl from empty.
FLOOR_ROWS = {"Say` of 80", "Oin` of 12345678", "PutDecimal` of 12345678", "New` from an empty",
              "Freshl` from empty", "PutText` of 80", "PutLine` of 80", "ClearOutput`", "Och`",
              "Ohd`", "PutChar`", "PutHexDword`", "PutNewline`"}

ROW = b"  Output of a program: 1234567890 ABCDEF abcdef, ... (the rest of one row) !!!!!"


class Counter:
    """Runs one call with every instruction counted."""

    def __init__(self, machine, image):
        self.m, self.image = machine, image
        self.exports = {e.name.decode(): image.base + e.address
                        for e in image.pe.DIRECTORY_ENTRY_EXPORT.symbols if e.name}

    def call(self, name, *args, callee_pops=True):
        """Calls the export and gives (result, instructions)."""
        uc = self.m.uc
        top = STACK_BASE + STACK_SIZE - 0x100
        frame = [SENTINEL] + [a & 0xFFFFFFFF for a in args]
        esp = top - 4 * len(frame)
        self.m.write(esp, b"".join(v.to_bytes(4, "little") for v in frame))
        uc.reg_write(UC_X86_REG_ESP, esp)
        count = [0]

        def tick(*_):
            count[0] += 1

        hook = uc.hook_add(UC_HOOK_CODE, tick, begin=1, end=0)
        try:
            uc.emu_start(self.exports[name], SENTINEL, timeout=60_000_000)
        finally:
            uc.hook_del(hook)
        if self.m.problem is not None:
            raise Fault(f"{name}: {self.m.problem}")
        removed = uc.reg_read(UC_X86_REG_ESP) - (esp + 4)
        if removed != (4 * len(args) if callee_pops else 0):
            raise Fault(f"{name} removed {removed} argument bytes")
        return uc.reg_read(UC_X86_REG_EAX), count[0]

    def symbol_address(self, name):
        return self.exports[name]


def put_text(m, text):
    m.write(TEXT, text + b"\0")
    return TEXT


# Rows: (routine as shown, figure, run length or None, goal, floor, floor's why)
def lib_rows(path):
    m = Machine()
    lib = Counter(m, m.load(path))
    m.put_dword(DESC + 8, BYTE_MODE)
    lib.call("OutInit", 0x5150, DESC)
    rows = []

    def measure(mode, length, name, *args):
        m.put_dword(DESC + 4, length)
        m.put_dword(DESC + 8, mode)
        return lib.call(name, *args)[1]

    for mode, label in ((BYTE_MODE, "ByteMode"), (CELL_MODE, "CellMode")):
        def row(what, figure, run=None, goal=None):
            rows.append((f"`{what}`, {label}", figure, run, goal))
        row("Och", measure(mode, 0, "Och", 0x741), goal=16)
        for n in (8, 80):
            at = put_text(m, ROW[:n])
            row(f"Say` of {n} characters `", measure(mode, 0, "Say", 0x700, at), n, 6 if n == 80 else None)
        for name in ("Oht", "Ohb", "Ohw"):
            row(name, measure(mode, 0, name, HEX_VALUE))
        row("Ohd", measure(mode, 0, "Ohd", HEX_VALUE), goal=80)
        row("Oin` of 7 `", measure(mode, 0, "Oin", 7))
        row("Oin` of 12345678 `", measure(mode, 0, "Oin", DECIMAL_VALUE), goal=120)
        row("Oin` of 4294967295 `", measure(mode, 0, "Oin", 0xFFFFFFFF))
        row("New` from an empty row `", measure(mode, 0, "New", 0), goal=200 if mode == CELL_MODE else None)
        row("New` from a row of 37 characters `", measure(mode, 74 if mode == CELL_MODE else 37, "New", 0))
        row("Freshl` from empty `", measure(mode, 0, "Freshl", 0), goal=2000)
        row("Freshl` from half full `", measure(mode, 3072, "Freshl", 0))
        row("Clr", measure(mode, 100, "Clr", 0))
        row("Clx", measure(mode, 100, "Clx", 0))
    return rows


def runtime_rows(path):
    m = Machine()
    probe = Counter(m, m.load(path))
    probe.call("InitOutput", callee_pops=False)
    out_buf = probe.symbol_address("OutBuf")
    rows = []

    def measure(name, *args):
        m.put_dword(out_buf + 4, 0)
        return probe.call(name, *args, callee_pops=False)[1]

    def row(what, figure, run=None, goal=None):
        rows.append((f"`{what}`", figure, run, goal))

    row("PutChar", measure("PutChar", 0x41), goal=16)
    row("PutSpace", measure("PutSpace"))
    for name in ("PutHexDigit", "PutHexByte", "PutHexWord"):
        row(name, measure(name, HEX_VALUE))
    row("PutHexDword", measure("PutHexDword", HEX_VALUE), goal=80)
    row("PutDecimal` of 7 `", measure("PutDecimal", 7))
    row("PutDecimal` of 12345678 `", measure("PutDecimal", DECIMAL_VALUE), goal=120)
    row("PutDecimal` of 4294967295 `", measure("PutDecimal", 0xFFFFFFFF))
    row("PutNewline", measure("PutNewline"), goal=20)
    for n in (8, 80):
        at = put_text(m, ROW[:n])
        row(f"PutText` of {n} characters `", measure("PutText", at), n, 6 if n == 80 else None)
        row(f"PutText2` of {n} characters `", measure("PutText2", at), n)
        row(f"PutCounted` of {n} characters `", measure("PutCounted", at, n), n)
        counted = bytes([n]) + ROW[:n]
        m.write(TEXT, counted)
        row(f"PutLengthPrefixed` of {n} characters `", measure("PutLengthPrefixed", TEXT), n)
        at = put_text(m, ROW[:n])
        row(f"PutLine` of {n} characters `", measure("PutLine", at), n, 8 if n == 80 else None)
    row("ClearOutput` (65,536 bytes) `", measure("ClearOutput", out_buf), 65536, 0.3)
    return rows


def unit(what):
    return " a byte" if "ClearOutput" in what else " a character"


def figure(what, count, run):
    return f"{count:,}" if run is None else f"{count:,} ({count / run:.2f}{unit(what)})"


def floor_of(what):
    """The floor of a row, or None."""
    name = what.strip("`").split("`")[0]
    if name not in FLOORS or not any(what.startswith(f"`{r}") for r in FLOOR_ROWS):
        return None
    value = FLOORS[name][0]
    if isinstance(value, dict):
        mode = "ByteMode" if "ByteMode" in what else "CellMode"
        return value.get(mode)
    return value


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rows = lib_rows(sys.argv[1]) + runtime_rows(sys.argv[2])
    print("| routine | instructions a call | goal | floor | met |")
    print("|---|---:|---:|---:|---|")
    for what, count, run, goal in rows:
        value = count if run is None else count / run
        met = "" if goal is None else ("yes" if value <= goal else "no")
        per = "" if run is None else unit(what)
        goal_text = "" if goal is None else f"{goal}{per}"
        floor = floor_of(what)
        floor_text = "" if floor is None else f"{floor:,}{per}"
        shown = what.replace("` `", " ").replace(" ``", "")
        print(f"| {shown} | {figure(what, count, run)} | {goal_text} | {floor_text} | {met} |")
    print()
    print("Floors:")
    for name, (_, how) in FLOORS.items():
        print(f"- `{name}`: {how}.")


if __name__ == "__main__":
    try:
        main()
    except Fault as e:
        sys.exit(f"FAIL: {e}")
