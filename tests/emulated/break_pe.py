"""Writes a copy of a built PE file with one fault in it, for the tests that
prove the emulated runs catch such a fault.

usage: break_pe.py IN OUT FAULT ARGS...
  ret EXPORT FROM TO   the export's first `ret FROM` (stdcall's argument
                       bytes) becomes `ret TO`
  reloc INDEX          the base relocation entry INDEX (from 0; negative
                       counts from the end) cleared to padding
  replace OLD NEW      the one occurrence of the text OLD becomes NEW, of
                       the same length (\\xHH for a byte)
  import-ordinal NAME  the import NAME taken by ordinal 1 instead
  read-only SECTION    the section no longer writable
  machine              the file marked for x86-64
Fails, writing nothing, when the file does not hold what is to be changed.
"""

import sys

import pefile


def bytes_of(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def main():
    source, target, fault, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    data = bytearray(open(source, "rb").read())
    pe = pefile.PE(data=bytes(data))

    def put(offset, new):
        data[offset:offset + len(new)] = new

    if fault == "ret":
        name, before, after = args[0], int(args[1], 0), int(args[2], 0)
        rva = next(s.address for s in pe.DIRECTORY_ENTRY_EXPORT.symbols if s.name == name.encode())
        start = pe.get_offset_from_rva(rva)
        at = data.find(b"\xc2" + before.to_bytes(2, "little"), start, start + 256)
        if at < 0:
            sys.exit(f"{name} has no ret {before} within 256 bytes")
        put(at + 1, after.to_bytes(2, "little"))
    elif fault == "reloc":
        entries = [e for block in pe.DIRECTORY_ENTRY_BASERELOC for e in block.entries if e.type != 0]
        put(entries[int(args[0])].struct.get_file_offset(), b"\0\0")
    elif fault == "replace":
        old, new = bytes_of(args[0]), bytes_of(args[1])
        if len(old) != len(new) or data.count(old) != 1:
            sys.exit(f"{args[0]!r} is not in the file exactly once, or {args[1]!r} differs in length")
        put(data.find(old), new)
    elif fault == "import-ordinal":
        imp = next(i for d in pe.DIRECTORY_ENTRY_IMPORT for i in d.imports if i.name == args[0].encode())
        iat = pe.get_offset_from_rva(imp.address - pe.OPTIONAL_HEADER.ImageBase)
        for offset in (imp.struct_table.get_file_offset(), iat):
            put(offset, (0x80000001).to_bytes(4, "little"))
    elif fault == "read-only":
        section = next(x for x in pe.sections if x.Name.rstrip(b"\0") == args[0].encode())
        flags = section.Characteristics & ~0x80000000
        put(section.get_file_offset() + 36, flags.to_bytes(4, "little"))
    elif fault == "machine":
        put(pe.FILE_HEADER.get_file_offset(), (0x8664).to_bytes(2, "little"))
    else:
        sys.exit(f"unknown fault {fault}")
    open(target, "wb").write(data)


if __name__ == "__main__":
    main()
