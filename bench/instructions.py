"""Instructions per call of the shipped 32-bit code, counted on the emulated
i386 CPU of tests/emulated: every output export of lib.dll in both modes, and
every output routine of the runtime library, whose objects are linked
unchanged into a probe DLL. Every instruction executed between a call and its
return counts once; so does every repeat of a string instruction. The figures
are the same on every machine.

usage: instructions.py LIB.DLL PROBE.DLL
Prints a Markdown table: routine, instructions, per character or byte where
the work is a run, the goal where there is one, and the floor.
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


def figure(count, run):
    return f"{count:,}" if run is None else f"{count:,} ({count / run:.2f} a character)"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rows = lib_rows(sys.argv[1]) + runtime_rows(sys.argv[2])
    print("| routine | instructions a call | goal | met |")
    print("|---|---:|---:|---|")
    for what, count, run, goal in rows:
        what = what.replace(" ``", "").replace("` `", " ")
        value = count if run is None else count / run
        met = "" if goal is None else ("yes" if value <= goal else "no")
        goal_text = "" if goal is None else (f"{goal}" if run is None else f"{goal} a character")
        print(f"| {what} | {figure(count, run)} | {goal_text} | {met} |")


if __name__ == "__main__":
    try:
        main()
    except Fault as e:
        sys.exit(f"FAIL: {e}")
