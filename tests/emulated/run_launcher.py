"""Runs a shipped launcher on the emulated CPU from its entry point, once for
each answer to its question box, and compares the platform calls it makes
with those of its flow: the same calls in the same order, with the same
texts, box types and show state, ending in ExitProcess(0). Everything runs
twice: at the preferred base, and relocated with the first image gone.

usage: run_launcher.py forbegin-make|bat-make FILE
Prints one FAIL: line a fault; exits 1 when there was any.
"""

import sys
import time

from machine import Fault, Machine

IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
MB_OK, MB_YESNOCANCEL = 0, 3
SW_SHOWNORMAL = 1
RELOCATED_BASE = 0x02A50000

# What each launcher starts and asks, in its own words.
FLOWS = {
    "forbegin-make": {
        "editor": "notepad.exe ForBegin.kvt",
        "question": ("???", "ForBegin.kvt - COMPILE ?"),
        "make": "tolvanik.exe ForBegin.kvt ForBegin.exe",
        "finished": ("!!!", "ForBegin.kvt - COMPILE FINISHED !"),
        "demo": "ForBegin.exe",
        "archive": None,
    },
    "bat-make": {
        "editor": "c:\\wind\\notepad.exe bat.kvt",
        "question": ("TRANSLATE?", "bat.kvt"),
        "make": "sarpenol.com bat.kvt bat.exe import.clb",
        "finished": ("Compilation finished !!!", "bat.kvt"),
        "demo": "bat.exe",
        "archive": "copy bat.* pelmar ",
    },
}

# The question's answer, the finished box's answer, and whether no program
# can be found at all. A value that is no button's code, and one whose low
# 16 bits are Yes's, must count as neither Yes nor No. The finished box
# answered No must not take the question's place.
RUNS = [
    (IDYES, IDOK, False), (IDNO, IDOK, False), (IDCANCEL, IDOK, False), (0, IDOK, False),
    (IDOK, IDOK, False), (0x10006, IDOK, False), (IDYES, IDNO, False), (IDYES, IDOK, True),
]


def expected_calls(flow, answer):
    """The calls of one run. They are the same whether the programs are
    found or not: no step waits for, or tests, what a start gave."""
    calls = []

    def run(line):
        # A line that names no program is handed to the command interpreter
        # when it is one of the interpreter's own commands.
        calls.append(("WinExec", line, SW_SHOWNORMAL))
        if line.startswith("copy "):
            calls.append(("WinExec", "cmd /c " + line, SW_SHOWNORMAL))

    def box(texts, kind):
        calls.append(("MessageBoxA", 0, texts[0], texts[1], kind))

    run(flow["editor"])
    box(flow["question"], MB_YESNOCANCEL)
    if answer == IDYES:
        run(flow["make"])
        box(flow["finished"], MB_OK)
        run(flow["demo"])
    if answer == IDNO:
        run(flow["demo"])
    if flow["archive"]:
        run(flow["archive"])
    calls.append(("ExitProcess", 0))
    return calls


def describe(call):
    name, *args = call
    return f"{name}({', '.join(repr(a) if isinstance(a, str) else hex(a) for a in args)})"


def one_run(m, path, base, flow, answer, finished, nothing_found):
    image = m.load(path, base)
    try:
        m.reset_calls()
        m.answers = [answer, finished]
        m.nothing_found = nothing_found
        m.call(image.entry, [], "the entry point", expect_exit=True)
        expected = expected_calls(flow, answer)
        for i in range(max(len(m.calls), len(expected))):
            got = describe(m.calls[i]) if i < len(m.calls) else "nothing"
            want = describe(expected[i]) if i < len(expected) else "nothing"
            if got != want:
                raise Fault(f"call {i + 1} is {got}, expected {want}")
    finally:
        m.unload(image)


def main():
    which, path = sys.argv[1], sys.argv[2]
    flow = FLOWS[which]
    start = time.monotonic()
    failures = []
    m = Machine()
    runs = 0
    # Each run loads the file afresh; the relocated runs follow the others,
    # so no image is left at the preferred base when they start.
    for base in (None, RELOCATED_BASE):
        where = "at its preferred base" if base is None else f"relocated to {base:#010x}"
        for answer, finished, nothing_found in RUNS:
            runs += 1
            label = f"answer {answer:#x}, finished box {finished}" + (", no program found" if nothing_found else "")
            try:
                one_run(m, path, base, flow, answer, finished, nothing_found)
            except Fault as e:
                failures.append(f"{which} {where}, {label}: {e}")
                print(f"FAIL: {failures[-1]}", flush=True)
    print(f"{path}: {runs} runs, {len(failures)} failed, {time.monotonic() - start:.2f} s")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
