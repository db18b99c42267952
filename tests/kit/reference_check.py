#!/usr/bin/env python3
"""Holds the installed reference's prototypes and the installed headers'
declarations to each other.

Every function and `extern` declaration of the headers, written as on 32-bit
Windows (LIB_CALL as __stdcall, RUNTIME_CALL as __cdecl, the import and
no-return attributes left out), must stand word for word in one of the
reference's C blocks, and every declaration there must be one of the headers'.
Then the reference's declarations are compiled after the headers, for 32-bit
Windows (clang for i686-pc-windows-msvc): a calling convention or a type that
differs from the headers' is an error there.

usage: reference_check.py <installed prefix> <clang>
"""
import pathlib
import re
import subprocess
import sys
import tempfile

HEADERS = ("memblock.h", "runtime.h", "lib.h")
AS_ON_WIN32 = {"LIB_EXPORT ": "", "RUNTIME_NORETURN ": "", "LIB_CALL": "__stdcall", "RUNTIME_CALL": "__cdecl"}
# A declaration on one line: `extern` data, or a function with its parameters.
DECLARATION = re.compile(r"^(extern [^;()]+;|[A-Za-z_][\w ]*[\w*] ?\**\w+\([^;]*\);)$")


def normal(line):
    return re.sub(r"\s+", " ", line).strip()


def header_declarations(include):
    found = []
    for name in HEADERS:
        text = (include / name).read_text()
        text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
        text = re.sub(r"//[^\n]*", "", text)
        for line in text.splitlines():
            line = normal(line)
            if line.startswith(("#", "typedef", "static_assert")):
                continue
            for macro, word in AS_ON_WIN32.items():
                line = line.replace(macro, word)
            if DECLARATION.match(line):
                found.append(line)
    return found


def reference_declarations(reference):
    found = []
    for block in re.findall(r"^```c\n(.*?)^```", reference.read_text(), flags=re.S | re.M):
        for line in block.splitlines():
            line = normal(re.sub(r"/\*.*?\*/", "", line))
            if DECLARATION.match(line):
                found.append(line)
    return found


def main():
    prefix, clang = pathlib.Path(sys.argv[1]), sys.argv[2]
    headers = header_declarations(prefix / "include")
    reference = reference_declarations(prefix / "doc" / "reference.md")
    failures = []
    if len(headers) < 40:
        failures.append(f"only {len(headers)} declarations found in the headers")
    for line in headers:
        if line not in reference:
            failures.append(f"the headers declare, the reference does not show: {line}")
    for line in reference:
        if line not in headers:
            failures.append(f"the reference shows, the headers do not declare: {line}")
        if reference.count(line) > 1:
            failures.append(f"the reference shows twice: {line}")
    with tempfile.TemporaryDirectory() as scratch:
        source = pathlib.Path(scratch) / "redeclared.c"
        includes = "".join(f'#include "{name}"\n' for name in HEADERS)
        source.write_text(includes + "\n".join(reference) + "\n")
        compiled = subprocess.run(
            [clang, "--target=i686-pc-windows-msvc", "-ffreestanding", "-std=c99", "-fsyntax-only",
             "-Werror", "-Wno-inconsistent-dllimport", "-I", str(prefix / "include"), str(source)],
            capture_output=True, text=True)
        if compiled.returncode != 0:
            failures.append("the reference's declarations differ from the headers' for 32-bit Windows:\n"
                            + compiled.stderr)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"PASS: the reference shows the headers' {len(headers)} declarations, and they compile after them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
