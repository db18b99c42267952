"""Runs the shipped lib.dll on the emulated CPU: loaded as the system loads
it, every export bound by name and by ordinal, its entry point called with
each reason code, then the library unbound, after a failed allocation, lib's
table of output cases and a rebinding. Everything runs twice: at the
preferred base, and relocated with the first image gone.

usage: run_lib.py LIB.DLL CASES EXPORTS   (tests/lib/cases.txt, exports.txt)
Prints one FAIL: line a fault; exits 1 when there was any.
"""

import sys
import time

import lib_table
from machine import BLOCK_MARKER, DATA_BASE, DATA_SIZE, Fault, Machine

OUTPUT_EXPORTS = ["Och", "Oht", "Ohb", "Ohw", "Ohd", "Oin", "Say", "New", "Freshl", "Clr", "Clx"]
BYTE_MODE = 0xFFFFFFFF
WINDOW = 0x5150
DESC = DATA_BASE + 0x100       # the caller's OutDesc: data, length, mode
OTHER_DESC = DATA_BASE + 0x200
BEHIND_DESC = 0xCAFEF00D  # the word after a descriptor, which lib must never write
TEXT_END = DATA_BASE + DATA_SIZE  # texts end on the last mapped byte
RELOCATED_BASE = 0x5A3B0000


class Lib:
    def __init__(self, machine, path, base, table, block_size):
        self.m = machine
        self.table = table  # name: (ordinal, argument bytes), from exports.txt
        self.block_size = block_size
        self.image = machine.load(path, base)
        self.exports = self._bind_exports()

    def _bind_exports(self):
        """Every export by name and by ordinal, from the loaded export
        directory; both must give one address."""
        m, image = self.m, self.image
        directory = image.pe.OPTIONAL_HEADER.DATA_DIRECTORY[0]
        if directory.Size == 0:
            raise Fault("no export directory")
        at = image.base + directory.VirtualAddress
        ordinal_base, functions, names = m.dword(at + 16), m.dword(at + 20), m.dword(at + 24)
        function_table = image.base + m.dword(at + 28)
        name_table, ordinal_table = image.base + m.dword(at + 32), image.base + m.dword(at + 36)
        by_name = {}
        for i in range(names):
            name = m.text(image.base + m.dword(name_table + 4 * i), "an export name")
            index = int.from_bytes(m.read(ordinal_table + 2 * i, 2), "little")
            by_name[name] = image.base + m.dword(function_table + 4 * index)
        if set(by_name) != set(self.table):
            raise Fault(f"exports {sorted(by_name)}, expected {sorted(self.table)}")
        for name, (ordinal, _) in self.table.items():
            if not 0 <= ordinal - ordinal_base < functions:
                raise Fault(f"ordinal {ordinal} of {name} is not in the export table")
            by_ordinal = image.base + m.dword(function_table + 4 * (ordinal - ordinal_base))
            if by_ordinal != by_name[name]:
                raise Fault(f"{name} by ordinal {ordinal} is {by_ordinal:#010x}, "
                            f"by name {by_name[name]:#010x}")
        if image.entry != by_name["LibMain"]:
            raise Fault(f"entry point {image.entry:#010x} is not LibMain ({by_name['LibMain']:#010x})")
        return by_name

    def call(self, name, *args):
        """The export with its arguments, which the machine holds it to
        remove from the stack: as many as the table's argument bytes say."""
        if 4 * len(args) != self.table[name][1]:
            raise Fault(f"{name} takes {self.table[name][1]} argument bytes, not {4 * len(args)}")
        return self.m.call(self.exports[name], list(args), name)

    def output(self, name, value, text=b""):
        """An output export, which must give its value back."""
        if name == "Say":
            address = TEXT_END - len(text) - 1
            self.m.write(address, text + b"\0")
            result = self.call("Say", value, address)
        else:
            result = self.call(name, value)
        if result != value:
            raise Fault(f"{name}({value:#x}) gave back {result:#x}")

    def module_data(self):
        """The writable sections, where the library keeps its state."""
        parts = []
        for s in self.image.pe.sections:
            if s.Characteristics & 0x80000000:
                parts.append(self.m.read(self.image.base + s.VirtualAddress, s.Misc_VirtualSize))
        return b"".join(parts)

    def desc(self, at=DESC):
        return self.m.dword(at), self.m.dword(at + 4), self.m.dword(at + 8)

    def set_desc(self, data, length, mode, at=DESC):
        for k, v in enumerate((data, length, mode)):
            self.m.put_dword(at + 4 * k, v)

    def expect_calls(self, expected, what):
        if self.m.calls != expected:
            raise Fault(f"{what}: platform calls {self.m.calls}, expected {expected}")

    def bind(self, window=WINDOW, at=DESC, mode=0x12345678):
        """OutInit with a fresh descriptor: one block of 65,536 bytes, data
        and length set, the mode left alone. Gives the block."""
        self.m.reset_calls()
        self.set_desc(0xDDDDDDDD, 777, mode, at)
        self.m.put_dword(at + 12, BEHIND_DESC)
        if self.call("OutInit", window, at) != 0:
            raise Fault("OutInit did not give 0")
        self.expect_calls([("GlobalAlloc", 0, self.block_size)], "OutInit")
        block = self.m.blocks[-1][0] if self.m.blocks else None
        if self.desc(at) != (block, 0, mode):
            raise Fault(f"OutInit left the descriptor {self.desc(at)}, expected {(block, 0, mode)}")
        self.m.reset_calls()
        return block


def entry_points(lib, reason):
    """LibMain as the loader calls it, then Wep and DllTest: each answers
    and changes nothing. The library is taken to be loaded at run time and
    to stay until the process ends, so the reserved pointer is null but at
    the detach of a process that ends."""
    before = lib.module_data()
    lib.m.reset_calls()
    reserved = 1 if reason == 0 else 0
    if lib.call("LibMain", lib.image.base, reason, reserved) != 1:
        raise Fault(f"LibMain with reason {reason} did not give 1")
    for v in (0, 1, 0xFFFFFFFF):
        if lib.call("Wep", v) != 1:
            raise Fault(f"Wep({v:#x}) did not give 1")
    answer = lib.call("DllTest")
    if answer != 12345678:
        raise Fault(f"DllTest gave {answer}, not 12345678")
    lib.expect_calls([], f"entry points, reason {reason}")
    if lib.module_data() != before:
        raise Fault(f"LibMain with reason {reason} changed the module's data")


def unbound(lib):
    """Before any OutInit, then after one whose allocation failed: nothing
    is written, no service is called, every export gives its value back."""
    before = lib.module_data()
    for v in (0, 0x1E41, 0xFFFFFFFF):
        for name in OUTPUT_EXPORTS:
            lib.output(name, v, b"Hi")
    lib.expect_calls([], "output before OutInit")
    if lib.module_data() != before:
        raise Fault("output before OutInit changed the module's data")

    lib.m.fail_alloc = True
    lib.set_desc(0x1234, 99, BYTE_MODE)
    if lib.call("OutInit", WINDOW, DESC) != 0:
        raise Fault("OutInit did not give 0 when its allocation failed")
    lib.m.fail_alloc = False
    lib.expect_calls([("GlobalAlloc", 0, lib.block_size)], "OutInit with a failed allocation")
    if lib.desc() != (0, 0, BYTE_MODE):
        raise Fault(f"OutInit with a failed allocation left the descriptor {lib.desc()}")
    lib.m.reset_calls()
    for mode in (BYTE_MODE, 0):
        lib.set_desc(0, 5, mode)
        for v in (0, 0x1E41, 0xFFFFFFFF):
            for name in OUTPUT_EXPORTS:
                lib.output(name, v, b"Hi")
        if lib.desc() != (0, 5, mode):
            raise Fault(f"output after a failed allocation changed the descriptor to {lib.desc()}")
    lib.expect_calls([], "output after a failed allocation")


def table_case(lib, lines):
    no_window = any(words[0] == "window" for _, words in lines)
    block = lib.bind(window=0 if no_window else WINDOW)
    lib.set_desc(block, 0, 0)
    expected, repaints, held = {}, 0, None
    for number, words in lines:
        try:
            what = words[0]
            if what == "mode":
                mode = {"byte": BYTE_MODE, "cell": 0}.get(words[1])
                lib.m.put_dword(DESC + 8, int(words[1], 0) if mode is None else mode)
            elif what == "window":
                if words[1:] != ["none"]:
                    raise Fault(f"window takes only none, not {words[1:]}")
            elif what == "length":
                lib.m.put_dword(DESC + 4, int(words[1], 0))
            elif what == "hold":
                held = int(words[1], 0)
            elif what == "call":
                text = words[3] if len(words) > 3 else b""
                for name in words[1].split(","):
                    if held is not None:
                        lib.m.put_dword(DESC + 4, held)
                    lib.output(name, int(words[2], 0), text)
                    if held is not None and lib.desc()[1] != held:
                        raise Fault(f"{name} moved the length from {held} to {lib.desc()[1]}")
            elif what == "end":
                if lib.desc()[1] != int(words[1], 0):
                    raise Fault(f"length {lib.desc()[1]}, expected {words[1]}")
            elif what == "repaints":
                repaints = int(words[1], 0)
            elif what in ("bytes", "cells"):
                offset = int(words[1], 0)
                for ch in words[2]:
                    expected[offset] = ch
                    offset += 1
                    if what == "cells":
                        expected[offset] = int(words[3], 0) & 0xFF
                        offset += 1
            else:
                raise Fault(f"unknown line {what}")
        except Fault as e:
            raise Fault(f"line {number}: {e}")
    data = lib.m.read(block, lib.block_size)
    written = {i: b for i, b in enumerate(data) if b != BLOCK_MARKER}
    expected = {i: b for i, b in expected.items() if b != BLOCK_MARKER}
    if written != expected:
        wrong = sorted(set(written.items()) ^ set(expected.items()))[:6]
        raise Fault(f"bytes written differ (offset, byte) from what is expected, first: {wrong}")
    spoiled = lib.m.spoiled_guards()
    if spoiled:
        raise Fault(spoiled)
    if lib.m.dword(DESC + 12) != BEHIND_DESC:
        raise Fault("the word after the 12-byte descriptor changed")
    lib.expect_calls([("InvalidateRect", WINDOW, 0, 1)] * repaints, "repaint requests")
    lib.m.free_blocks()


def rebinding(lib):
    """A second OutInit: a new block and window; the first descriptor keeps
    what it had and receives nothing more."""
    first = lib.bind(mode=BYTE_MODE)
    lib.output("Say", 0, b"ab")
    second = lib.bind(window=0x7777, at=OTHER_DESC, mode=BYTE_MODE)
    if second == first:
        raise Fault("the second OutInit gave the first block again")
    for name, value, text in (("Say", 0, b"cd"), ("New", 0, b""), ("Clr", 0, b""), ("Oin", 42, b""),
                              ("Clx", 0, b""), ("Ohd", 0xDEADBEEF, b"")):
        lib.output(name, value, text)
    if lib.desc(OTHER_DESC) != (second, 9, BYTE_MODE) or lib.m.read(second, 9) != b"DEADBEEF ":
        raise Fault(f"the second descriptor holds {lib.desc(OTHER_DESC)}, {lib.m.read(second, 9)}")
    lib.expect_calls([("InvalidateRect", 0x7777, 0, 1)], "after rebinding")
    spoiled = lib.m.spoiled_guards()
    if spoiled:
        raise Fault(spoiled)
    if lib.desc() != (first, 2, BYTE_MODE) or lib.m.read(first, 3) != b"ab" + bytes([BLOCK_MARKER]):
        raise Fault(f"the first descriptor changed after rebinding: {lib.desc()}")


def run(m, path, tables, base, failures):
    where = "at its preferred base" if base is None else f"relocated to {base:#010x}"
    name = path.rsplit("/", 1)[-1]

    def fail(what, e):
        failures.append(f"{name} {where}, {what}: {e}")
        print(f"FAIL: {failures[-1]}", flush=True)

    try:
        (limits, cases), exports = tables
        lib = Lib(m, path, base, exports, limits["BLOCK_SIZE"])
    except Fault as e:
        fail("loading", e)
        return 0
    steps = [("entry points, process attach", lambda: entry_points(lib, 1)),
             ("unbound", lambda: unbound(lib)),
             ("entry points, thread attach", lambda: entry_points(lib, 2))]
    for label, lines in cases:
        steps.append((f"case '{label}'", lambda lines=lines: table_case(lib, lines)))
    steps += [("rebinding", lambda: rebinding(lib)),
              ("entry points, thread detach", lambda: entry_points(lib, 3)),
              ("entry points, process detach", lambda: entry_points(lib, 0))]
    for what, step in steps:
        try:
            step()
        except Fault as e:
            fail(what, e)
            m.free_blocks()
    m.unload(lib.image)
    return len(steps)


def main():
    path = sys.argv[1]
    tables = lib_table.read(sys.argv[2]), lib_table.read_exports(sys.argv[3])
    start = time.monotonic()
    failures = []
    # The first image is gone before the second is loaded elsewhere, so that
    # a pointer the relocations missed faults.
    m = Machine()
    steps = run(m, path, tables, None, failures)
    steps += run(m, path, tables, RELOCATED_BASE, failures)
    print(f"{path}: {steps} steps at two bases, {m.runs} calls of exports, {len(failures)} failed, "
          f"{time.monotonic() - start:.2f} s")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
