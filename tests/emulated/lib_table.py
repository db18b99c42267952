"""Reads lib's table of output cases (tests/lib_table/lib_cases.txt, whose
opening comment gives the form)."""

import re

WORD = re.compile(r'"((?:[^"\\]|\\.)*)"(?:\*(\d+))?|(\S+)')
ESCAPE = re.compile(r'\\(x[0-9A-Fa-f]{2}|.)')
SIMPLE = {"r": "\r", "n": "\n", "t": "\t"}


def _unescape(text):
    def one(m):
        e = m.group(1)
        return chr(int(e[1:], 16)) if e[0] == "x" and len(e) == 3 else SIMPLE.get(e, e)
    return ESCAPE.sub(one, text).encode("latin-1")


def _words(line):
    words = []
    for m in WORD.finditer(line):
        if m.group(3) is not None:
            words.append(m.group(3))
        else:
            words.append(_unescape(m.group(1)) * int(m.group(2) or 1))
    return words


def read(path):
    """The cases, each (label, [(line number, words)]); a quoted word is bytes."""
    cases = []
    with open(path, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("case "):
                cases.append((line[5:], []))
                continue
            if not cases:
                raise ValueError(f"{path}:{number}: a line before any case")
            cases[-1][1].append((number, _words(line)))
    return cases
