#!/usr/bin/env python3
"""Writes the seed corpora of the two fuzz targets, fuzz/corpus/lib and
fuzz/corpus/output: short sessions that start the fuzzers at the limits and
the states worth reaching. The opcodes and the tables that operands pick from
are read from steps.h, the targets' own; the operands follow Step in
lib_fuzz.cpp and output_fuzz.cpp. Run it from anywhere after changing an
encoding."""
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def limits():
    """lib's limits, from the header that states them: LIB_NAME to number."""
    with open(os.path.join(HERE, "..", "lib", "lib.h")) as f:
        return {m[1]: int(m[2]) for m in re.finditer(r"^#define (LIB_[A-Z_]+) ([0-9]+)$", f.read(), re.M)}


LIMITS = limits()


def table(name):
    """The entries of the X-macro `name` in steps.h: opcode names, or values,
    which may be sums and products of lib's limits."""
    with open(os.path.join(HERE, "steps.h")) as f:
        text = f.read()
    body = re.search(r"#define %s\(X\)((?:.*\\\n)*.*)" % name, text).group(1)
    entries = re.findall(r"X\(([^,)]+)", body)
    if name.endswith("_STEPS"):
        return entries
    return [eval(e, {"__builtins__": {}}, LIMITS) for e in entries]


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def text(s):
    return (s.encode("latin-1") if isinstance(s, str) else bytes(s)) + b"\0"


# lib: opcodes, and the lengths and modes that a step picks by index.
LIB_STEPS = table("LIB_STEPS")
(OUTINIT, OCH, OHT, OHB, OHW, OHD, OIN, SAY, NEW, FRESHL, CLR, CLX, SET_LENGTH, SET_MODE, PROBE) = (
    LIB_STEPS.index(op) for op in ("OutInit", "Och", "Oht", "Ohb", "Ohw", "Ohd", "Oin", "Say", "New", "Freshl",
                                   "Clr", "Clx", "SetLength", "SetMode", "Constant"))
LENGTHS = table("LIB_LENGTHS")
STORE_LIMIT, COUNT_LIMIT, BLOCK_SIZE = (LIMITS[n] for n in ("LIB_STORE_LIMIT", "LIB_COUNT_LIMIT", "LIB_BLOCK_SIZE"))
MODES = table("LIB_MODES")
BYTE_MODE, MODE_0, MODE_1, MODE_ALL_BUT_LOWEST = (MODES.index(m) for m in (0xFFFFFFFF, 0, 1, 0xFFFFFFFE))


def outinit(desc=0, window=0x1234, fail=False):
    return bytes([OUTINIT, desc | (6 if fail else 0)]) + u32(window)


def out(op, value):
    return bytes([op]) + u32(value)


def say(value, s):
    return bytes([SAY]) + u32(value) + text(s)


def set_length(length, desc=0):
    return bytes([SET_LENGTH, desc | (LENGTHS.index(length) << 1)])


def set_mode(mode, desc=0):
    return bytes([SET_MODE, desc | (mode << 1)])


def probes():
    return (bytes([PROBE, 0]) + bytes([PROBE, 1]) + u32(0x400000) + u32(1) + u32(0)
            + bytes([PROBE, 2]) + u32(7))


def every_output(value):
    return (out(OCH, value) + out(OHT, value) + out(OHB, value) + out(OHW, value) + out(OHD, value)
            + out(OIN, value) + say(value, "Hi!") + out(NEW, value) + out(CLR, value) + out(CLX, value))


LIB = {
    "before_outinit": probes() + every_output(0x1E41) + out(FRESHL, 0) + outinit() + out(OCH, 0x41),
    "byte_limits": (set_mode(BYTE_MODE) + outinit()
                    + set_length(1998) + out(OCH, 0x41) + out(OCH, 0x42) + out(OCH, 0x43)
                    + set_length(1999) + out(NEW, 0)
                    + set_length(1998) + out(OHD, 0xDEADBEEF)
                    + set_length(6143) + out(OCH, 0x44) + out(OCH, 0x45)
                    + out(CLX, 0) + out(FRESHL, 0) + set_length(STORE_LIMIT) + out(FRESHL, 0)),
    "cell_limits": (outinit() + out(OCH, 0xFFFF0741)
                    + set_length(COUNT_LIMIT - 2) + out(OCH, 0x0142) + out(OCH, 0x0243)
                    + set_length(158) + out(NEW, 0) + out(NEW, 0)
                    + set_length(6080) + out(NEW, 0)
                    + set_length(5) + out(NEW, 0)
                    + out(CLR, 0) + out(FRESHL, 0x0700) + out(FRESHL, 0)),
    "modes": (outinit() + set_mode(MODE_1) + say(0x1E00, "Hi!\r\n") + set_mode(MODE_ALL_BUT_LOWEST)
              + out(OHB, 0x1E7F) + set_mode(BYTE_MODE) + out(OCH, 0x41) + set_mode(MODE_0) + out(OCH, 0x42)
              + out(NEW, 0)),
    "numbers": (set_mode(BYTE_MODE) + outinit() + out(OHT, 10) + out(OHT, 0xFFFFFFFF) + out(OHB, 15)
                + out(OHW, 0) + out(OHW, 0xABCDEF01) + out(OHD, 0xDEADBEEF) + out(OHD, 0)
                + out(OIN, 0) + out(OIN, 10) + out(OIN, 2147483648) + out(OIN, 4294967295)
                + say(0x12340000, bytes(range(1, 256)))),
    "rebind": (outinit(0, 0x111) + out(OCH, 0x41) + set_mode(BYTE_MODE, 1) + outinit(1, 0x222)
               + out(OCH, 0x42) + out(CLR, 5) + outinit(0, 0x333) + out(OHD, 1) + out(CLR, 6)),
    "failed_alloc": (outinit(fail=True) + every_output(0x0741) + out(FRESHL, 0) + set_length(6143)
                     + out(CLX, 0) + outinit(1) + out(OCH, 0x41)),
    "high_lengths": (outinit() + set_length(BLOCK_SIZE - 3) + out(OCH, 0x0141) + set_length(BLOCK_SIZE - 2) + out(OCH, 0x0242)
                     + set_length(BLOCK_SIZE - 1) + out(OCH, 0x0343) + set_length(0xFFFFFFFF) + out(NEW, 0)
                     + out(FRESHL, 0) + set_length(0x80000000) + out(OIN, 99)
                     + set_mode(BYTE_MODE) + set_length(BLOCK_SIZE) + out(NEW, 0) + out(FRESHL, 0)),
}

# output: opcodes, and the lengths and counts that a step picks by index.
OUTPUT_STEPS = table("OUTPUT_STEPS")
(INIT, PUTCHAR, PUTSPACE, HEXDIGIT, HEXBYTE, HEXWORD, HEXDWORD, DECIMAL, NEWLINE, CLEAR,
 PUTTEXT, PUTTEXT2, COUNTED, PREFIXED, LINE, SHOW, SET_LEN) = (
    OUTPUT_STEPS.index(op) for op in ("Init", "PutChar", "PutSpace", "HexDigit", "HexByte", "HexWord", "HexDword",
                                      "Decimal", "Newline", "Clear", "Text", "Text2", "Counted", "Prefixed",
                                      "Line", "Show", "SetLength"))
OUT_LENGTHS = table("OUTPUT_LENGTHS")
COUNTS = table("OUTPUT_COUNTS")


def init(fail=False):
    return bytes([INIT, 3 if fail else 0])


def put(op, value=None):
    return bytes([op]) + (u32(value) if value is not None else b"")


def counted(count, chars):
    return bytes([COUNTED, COUNTS.index(count) * 2, len(chars)]) + bytes(chars)


def prefixed(n, chars):
    return bytes([PREFIXED, n, len(chars)]) + bytes(chars)


def line(chars):
    return bytes([LINE]) + text(chars)


def show(caption="Output"):
    return bytes([SHOW]) + text(caption)


def set_len(length):
    return bytes([SET_LEN, OUT_LENGTHS.index(length) * 2])


def numbers(value):
    return (put(HEXDIGIT, value) + put(HEXBYTE, value) + put(HEXWORD, value) + put(HEXDWORD, value)
            + put(DECIMAL, value))


OUTPUT = {
    "before_init": (put(PUTCHAR, 0x41) + numbers(47) + put(PUTTEXT) + text("Hi") + line(b"A\tB") + show()
                    + put(CLEAR) + set_len(65535) + put(PUTSPACE) + init() + put(PUTCHAR, 0x42) + show()),
    "numbers": (init() + numbers(12345678) + numbers(47) + numbers(0) + put(DECIMAL, 10)
                + put(DECIMAL, 4294967295) + put(PUTCHAR, 321) + put(PUTCHAR, 256) + put(NEWLINE)
                + put(PUTSPACE)),
    "texts": (init() + put(PUTTEXT) + text("") + put(PUTTEXT) + text(b"A\tB\r\n") + put(PUTTEXT2)
              + text(bytes([128, 200, 255]))
              + counted(3, b"Hello") + counted(0, b"Hello") + counted(-1, b"Hello") + counted(5, b"Hi\0")
              + counted(10, b"He\x05llo") + counted(5, bytes([233, 255, 32, 65, 127]))
              + counted(-2**31, b"x") + counted(2**31 - 1, b"ab\n")
              + prefixed(3, b"ABCDE") + prefixed(0, b"ABC") + prefixed(255, b"ABC\0") + prefixed(32, b"x" * 40)
              + prefixed(5, b"AB\nDE")
              + line(b"A\tB\t\tD") + line(b"\tX") + line(b"A\t B") + line(b"AB\t") + line(b"A\t\x01B")
              + line(b"AB\r\nDE") + line(bytes([65, 128, 255, 127]))),
    "show": (init() + show("empty") + put(PUTCHAR, 0x48) + put(PUTCHAR, 0x69) + show("Hi")
             + put(PUTTEXT) + text("more") + show("again") + put(CLEAR) + show("cleared")
             + put(PUTTEXT) + text("new") + show("new")),
    "capacity": (init() + set_len(65533) + put(HEXDWORD, 0xDEADBEEF) + show()
                 + set_len(65534) + put(NEWLINE) + show() + set_len(65535) + show() + set_len(65536) + show()
                 + put(DECIMAL, 4294967295) + put(PUTTEXT) + text("past") + line(b"past")
                 + counted(65536, b"past\0") + prefixed(255, b"past\0") + set_len(65530) + show()
                 + set_len(65537) + put(PUTCHAR, 0x41) + show() + set_len(0xFFFFFFFF) + put(NEWLINE) + show()
                 + set_len(0x80000000) + put(CLEAR) + show()),
    "failed_alloc": (init(fail=True) + put(PUTCHAR, 0x41) + numbers(1) + put(PUTTEXT) + text("x") + show()
                     + put(CLEAR) + init() + put(PUTCHAR, 0x41) + show() + init(fail=True) + show()),
}


def write(folder, seeds):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        os.remove(os.path.join(path, name))
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


write("lib", LIB)
write("output", OUTPUT)
