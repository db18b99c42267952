"""Reads lib's two tables: the output cases (tests/lib/cases.txt, whose
opening comment gives the form), with the names of its limits resolved, and
the exports (tests/lib/exports.txt)."""

import re

WORD = re.compile(r'"((?:[^"\\]|\\.)*)"(?:\*(\S+))?|(\S+)')
ESCAPE = re.compile(r'\\(x[0-9A-Fa-f]{2}|.)')
SIMPLE = {"r": "\r", "n": "\n", "t": "\t"}
LIMIT = re.compile(r"limit ([A-Z][A-Z_]*) ([0-9]+)$")
# A limit's name, or a name with one operation on a number: COUNT_LIMIT-1.
EXPRESSION = re.compile(r"([A-Z][A-Z_]*)(?:([-+*/])([0-9]+))?$")
OPERATIONS = {"+": lambda a, b: a + b, "-": lambda a, b: a - b, "*": lambda a, b: a * b,
              "/": lambda a, b: a // b}


def _unescape(text):
    def one(m):
        e = m.group(1)
        return chr(int(e[1:], 16)) if e[0] == "x" and len(e) == 3 else SIMPLE.get(e, e)
    return ESCAPE.sub(one, text).encode("latin-1")


def _resolve(limits, word):
    """A word as a number where it names a limit; other words as they are."""
    m = EXPRESSION.match(word)
    if not m:
        return word
    if m.group(1) not in limits:
        raise ValueError(f"no limit named {m.group(1)}")
    value = limits[m.group(1)]
    if m.group(2):
        value = OPERATIONS[m.group(2)](value, int(m.group(3)))
    return str(value & 0xFFFFFFFF)


def _words(limits, line):
    words = []
    for m in WORD.finditer(line):
        if m.group(3) is not None:
            words.append(_resolve(limits, m.group(3)))
        else:
            words.append(_unescape(m.group(1)) * int(_resolve(limits, m.group(2) or "1"), 0))
    return words


def read(path):
    """The limits by name, and the cases, each (label, [(line number,
    words)]); a quoted word is bytes."""
    limits, cases = {}, []
    with open(path, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            try:
                if not line or line.startswith("#"):
                    continue
                if line.startswith("case "):
                    cases.append((line[5:], []))
                    continue
                limit = LIMIT.match(line)
                if limit:
                    if cases:
                        raise ValueError("a limit after the first case")
                    limits[limit.group(1)] = int(limit.group(2))
                    continue
                if not cases:
                    raise ValueError("a line before any case")
                cases[-1][1].append((number, _words(limits, line)))
            except ValueError as e:
                raise ValueError(f"{path}:{number}: {e}") from None
    return limits, cases


def read_exports(path):
    """Name: (ordinal, argument bytes), in the table's order."""
    exports = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                name, ordinal, argument_bytes = line.split()
                exports[name] = (int(ordinal), int(argument_bytes))
    return exports
