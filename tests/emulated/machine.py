"""An i386 machine for the shipped PE32 files: a loader of our own over
unicorn's CPU, and the five platform services, each a stdcall routine of the
machine that records its calls.

The files need no more than this: they use no fs: segment, no TLS, no stack
probes and no system calls, so a loader maps the sections, applies the base
relocations and binds the imports, and the code runs from there.
"""

import pefile
from unicorn import (UC_ARCH_X86, UC_HOOK_CODE, UC_HOOK_MEM_INVALID, UC_MODE_32,
                     UC_PROT_ALL, UC_PROT_EXEC, UC_PROT_READ, UC_PROT_WRITE, Uc, UcError)
from unicorn import unicorn_const as uc_const
from unicorn.x86_const import (UC_X86_REG_EAX, UC_X86_REG_EBP, UC_X86_REG_EBX, UC_X86_REG_EDI,
                               UC_X86_REG_EIP, UC_X86_REG_ESI, UC_X86_REG_ESP)

PAGE = 0x1000
SERVICES_BASE = 0x00010000  # one small routine a service, then the return sentinel
STACK_BASE, STACK_SIZE = 0x00100000, 0x10000
DATA_BASE, DATA_SIZE = 0x00200000, 0x10000  # what a caller of lib.dll owns
HEAP_BASE = 0x20000000
GUARD = PAGE
GUARD_BYTE = 0xA5
BLOCK_MARKER = 0xAA
TIMEOUT_US = 10_000_000

# The services: module, name, argument count. Each routine is `ret 4*count`,
# so the service itself removes its arguments, as stdcall asks.
SERVICES = [
    ("KERNEL32.DLL", "WinExec", 2),
    ("KERNEL32.DLL", "GlobalAlloc", 2),
    ("KERNEL32.DLL", "ExitProcess", 1),
    ("USER32.DLL", "MessageBoxA", 4),
    ("USER32.DLL", "InvalidateRect", 3),
]
SENTINEL = SERVICES_BASE + 16 * len(SERVICES)

# Programs that do not exist, by the first word of a command line: "copy" is
# a command of the interpreter, with no program file of its own.
MISSING_PROGRAMS = {"copy"}
FILE_NOT_FOUND, STARTED = 2, 33

CALLEE_SAVED = {UC_X86_REG_EBX: 0xB0B0B0B0, UC_X86_REG_ESI: 0x51515151,
                UC_X86_REG_EDI: 0xD1D1D1D1, UC_X86_REG_EBP: 0xBEBEBEBE}
REGISTER_NAMES = {UC_X86_REG_EBX: "ebx", UC_X86_REG_ESI: "esi", UC_X86_REG_EDI: "edi",
                  UC_X86_REG_EBP: "ebp"}

ACCESS = {
    uc_const.UC_MEM_READ_UNMAPPED: "read of unmapped memory",
    uc_const.UC_MEM_WRITE_UNMAPPED: "write to unmapped memory",
    uc_const.UC_MEM_FETCH_UNMAPPED: "fetch from unmapped memory",
    uc_const.UC_MEM_READ_PROT: "read of unreadable memory",
    uc_const.UC_MEM_WRITE_PROT: "write to read-only memory",
    uc_const.UC_MEM_FETCH_PROT: "fetch from memory that is not executable",
}


class Fault(Exception):
    """A case failed; the text says how."""


def align(n):
    return (n + PAGE - 1) & ~(PAGE - 1)


class Image:
    """A PE32 file mapped into the machine."""

    def __init__(self, name, base, size, pe):
        self.name, self.base, self.size, self.pe = name, base, size, pe
        self.entry = base + pe.OPTIONAL_HEADER.AddressOfEntryPoint


class Machine:
    def __init__(self):
        self.uc = Uc(UC_ARCH_X86, UC_MODE_32)
        self.uc.mem_map(SERVICES_BASE, PAGE, UC_PROT_READ | UC_PROT_EXEC)
        self.uc.mem_map(STACK_BASE, STACK_SIZE, UC_PROT_READ | UC_PROT_WRITE)
        self.uc.mem_map(DATA_BASE, DATA_SIZE, UC_PROT_READ | UC_PROT_WRITE)
        self.routines = {}
        for i, (module, name, count) in enumerate(SERVICES):
            address = SERVICES_BASE + 16 * i
            code = b"\xeb\xfe" if name == "ExitProcess" else b"\xc2" + (4 * count).to_bytes(2, "little")
            self.uc.mem_write(address, code)
            self.routines[address] = (module, name, count)
        self.uc.hook_add(UC_HOOK_CODE, self._service, begin=SERVICES_BASE, end=SENTINEL - 1)
        self.uc.hook_add(UC_HOOK_MEM_INVALID, self._bad_access)
        self.heap = HEAP_BASE
        self.blocks = []  # (address, size) of every block handed out
        self.reset_calls()
        self.answers = []
        self.fail_alloc = False
        self.nothing_found = False
        self.problem = None
        self.exited = False
        self.runs = 0  # calls made through call()

    def reset_calls(self):
        self.calls = []

    # Memory -------------------------------------------------------------

    def read(self, address, size):
        try:
            return bytes(self.uc.mem_read(address, size))
        except UcError:
            raise Fault(f"{size} bytes at {address:#010x} are not in mapped memory")

    def write(self, address, data):
        try:
            self.uc.mem_write(address, bytes(data))
        except UcError:
            raise Fault(f"{len(data)} bytes at {address:#010x} are not in mapped memory")

    def dword(self, address):
        return int.from_bytes(self.read(address, 4), "little")

    def put_dword(self, address, value):
        self.write(address, (value & 0xFFFFFFFF).to_bytes(4, "little"))

    def text(self, address, what):
        out = bytearray()
        while True:
            try:
                b = self.uc.mem_read(address + len(out), 1)[0]
            except UcError:
                raise Fault(f"{what} at {address:#010x} runs out of mapped memory")
            if b == 0:
                return out.decode("latin-1")
            out.append(b)
            if len(out) > 4096:
                raise Fault(f"{what} at {address:#010x} has no end within 4096 bytes")

    # Loading ------------------------------------------------------------

    def load(self, path, base=None):
        """Maps the file at `base` (its preferred base when None), applies its
        relocations and binds its imports to the services."""
        name = path.rsplit("/", 1)[-1]
        try:
            pe = pefile.PE(path)
        except pefile.PEFormatError as e:
            raise Fault(f"{name}: not a PE file ({e})")
        if pe.FILE_HEADER.Machine != 0x14C or pe.OPTIONAL_HEADER.Magic != 0x10B:
            raise Fault(f"{name}: not PE32 for i386 (machine {pe.FILE_HEADER.Machine:#06x}, "
                        f"optional header {pe.OPTIONAL_HEADER.Magic:#05x})")
        preferred = pe.OPTIONAL_HEADER.ImageBase
        base = preferred if base is None else base
        size = align(pe.OPTIONAL_HEADER.SizeOfImage)
        image = Image(name, base, size, pe)

        self.uc.mem_map(base, size, UC_PROT_ALL)
        try:
            self._place(image, size)
        except Fault:
            self.uc.mem_unmap(base, size)
            raise
        return image

    # Everything writable while the loader works, then each part its own
    # protection: the headers read-only, each section as it asks, the rest
    # of the image not accessible at all.
    def _place(self, image, size):
        pe, base, name = image.pe, image.base, image.name
        preferred = pe.OPTIONAL_HEADER.ImageBase
        self.write(base, pe.header[:align(pe.OPTIONAL_HEADER.SizeOfHeaders)])
        protections = [(base, align(pe.OPTIONAL_HEADER.SizeOfHeaders), UC_PROT_READ)]
        for s in pe.sections:
            extent = s.Misc_VirtualSize or s.SizeOfRawData
            if s.VirtualAddress + extent > size:
                section = s.Name.rstrip(b"\0").decode()
                raise Fault(f"{name}: section {section} lies outside the image")
            self.write(base + s.VirtualAddress, s.get_data()[:min(extent, s.SizeOfRawData)])
            perms = 0
            if s.Characteristics & 0x40000000:
                perms |= UC_PROT_READ
            if s.Characteristics & 0x80000000:
                perms |= UC_PROT_WRITE
            if s.Characteristics & 0x20000000:
                perms |= UC_PROT_EXEC
            protections.append((base + s.VirtualAddress, align(extent), perms))
        self._relocate(image, base - preferred)
        self._bind(image)
        self.uc.mem_protect(base, size, 0)
        for start, length, perms in protections:
            self.uc.mem_protect(start, length, perms)

    def unload(self, image):
        self.uc.mem_unmap(image.base, image.size)

    def _relocate(self, image, delta):
        directory = image.pe.OPTIONAL_HEADER.DATA_DIRECTORY[5]
        if delta != 0 and directory.Size == 0:
            raise Fault(f"{image.name}: no base relocations, so it cannot move")
        at, end = image.base + directory.VirtualAddress, image.base + directory.VirtualAddress + directory.Size
        while at < end:
            page, block = self.dword(at), self.dword(at + 4)
            if block < 8:
                raise Fault(f"{image.name}: relocation block at {at - image.base:#x} has size {block}")
            for k in range(8, block, 2):
                entry = int.from_bytes(self.read(at + k, 2), "little")
                kind, offset = entry >> 12, entry & 0xFFF
                if kind == 0:  # padding
                    continue
                if kind != 3:
                    raise Fault(f"{image.name}: relocation of type {kind} at {page + offset:#x}")
                target = image.base + page + offset
                self.put_dword(target, self.dword(target) + delta)
            at += block

    def _bind(self, image):
        known = {(module, name): address for address, (module, name, _) in self.routines.items()}
        for d in getattr(image.pe, "DIRECTORY_ENTRY_IMPORT", []):
            module = d.dll.decode().upper()
            for imp in d.imports:
                if imp.import_by_ordinal or imp.name is None:
                    raise Fault(f"{image.name}: import by ordinal {imp.ordinal} from {module}")
                name = imp.name.decode()
                if (module, name) not in known:
                    raise Fault(f"{image.name}: import {module}:{name} is not a service of this machine")
                slot = image.base + imp.address - image.pe.OPTIONAL_HEADER.ImageBase
                self.put_dword(slot, known[(module, name)])

    # Calls --------------------------------------------------------------

    def call(self, address, args, name, expect_exit=False):
        """Calls the stdcall routine at `address` with 32-bit arguments and
        gives its result. It must return to its caller having removed its
        arguments from the stack and kept the callee-saved registers, unless
        `expect_exit`, when it must end the process instead."""
        top = STACK_BASE + STACK_SIZE - 0x100
        frame = [SENTINEL] + [a & 0xFFFFFFFF for a in args]
        esp = top - 4 * len(frame)
        self.write(esp, b"".join(v.to_bytes(4, "little") for v in frame))
        self.uc.reg_write(UC_X86_REG_ESP, esp)
        self.uc.reg_write(UC_X86_REG_EAX, 0xEEEEEEEE)
        for reg, value in CALLEE_SAVED.items():
            self.uc.reg_write(reg, value)
        self.problem = None
        self.exited = False
        self.runs += 1
        try:
            self.uc.emu_start(address, SENTINEL, timeout=TIMEOUT_US)
        except UcError as e:
            if self.problem is None:
                eip = self.uc.reg_read(UC_X86_REG_EIP)
                self.problem = f"{name}: the CPU stopped at {eip:#010x}: {e}"
        if self.problem is not None:
            raise Fault(self.problem)
        eip = self.uc.reg_read(UC_X86_REG_EIP)
        if expect_exit:
            if not self.exited:
                raise Fault(f"{name}: did not end through ExitProcess (stopped at {eip:#010x})")
            return None
        if self.exited:
            raise Fault(f"{name}: ended the process")
        if eip != SENTINEL:
            raise Fault(f"{name}: did not return within {TIMEOUT_US // 1_000_000} s (at {eip:#010x})")
        removed = self.uc.reg_read(UC_X86_REG_ESP) - (esp + 4)
        if removed != 4 * len(args):
            raise Fault(f"{name} removed {removed} argument bytes from the stack, not {4 * len(args)}")
        for reg, value in CALLEE_SAVED.items():
            if self.uc.reg_read(reg) != value:
                raise Fault(f"{name} changed {REGISTER_NAMES[reg]}")
        return self.uc.reg_read(UC_X86_REG_EAX)

    def _bad_access(self, uc, access, address, size, value, _):
        eip = uc.reg_read(UC_X86_REG_EIP)
        what = ACCESS.get(access, f"access {access}")
        self.problem = f"{what} at {address:#010x} ({size} bytes, code at {eip:#010x})"
        return False

    def _service(self, uc, address, size, _):
        if address not in self.routines:
            return
        if self.exited:
            return
        _, name, count = self.routines[address]
        esp = uc.reg_read(UC_X86_REG_ESP)
        try:
            args = [self.dword(esp + 4 + 4 * i) for i in range(count)]
            result = getattr(self, "_" + name)(*args)
        except Fault as e:
            self.problem = f"{name}: {e}"
            uc.emu_stop()
            return
        if name == "ExitProcess":
            self.exited = True
            uc.emu_stop()
            return
        uc.reg_write(UC_X86_REG_EAX, result & 0xFFFFFFFF)

    # The services -------------------------------------------------------

    def _WinExec(self, line, show):
        text = self.text(line, "the command line")
        self.calls.append(("WinExec", text, show))
        program = text.split(" ", 1)[0].lower()
        return FILE_NOT_FOUND if self.nothing_found or program in MISSING_PROGRAMS else STARTED

    def _MessageBoxA(self, owner, text, caption, kind):
        self.calls.append(("MessageBoxA", owner, self.text(text, "the text"),
                           self.text(caption, "the caption"), kind))
        return self.answers.pop(0) if self.answers else 0

    def _ExitProcess(self, code):
        self.calls.append(("ExitProcess", code))

    def _InvalidateRect(self, window, rect, erase):
        self.calls.append(("InvalidateRect", window, rect, erase))
        return 1

    def _GlobalAlloc(self, flags, size):
        self.calls.append(("GlobalAlloc", flags, size))
        if self.fail_alloc or size > 0x100000:
            return 0
        # The block between guard bytes, the whole between unmapped pages.
        start = self.heap
        mapped = GUARD + align(size) + GUARD
        self.uc.mem_map(start, mapped, UC_PROT_READ | UC_PROT_WRITE)
        self.heap += mapped + PAGE
        block = start + GUARD
        self.write(start, bytes([GUARD_BYTE]) * GUARD)
        self.write(block, bytes([BLOCK_MARKER]) * size)
        self.write(block + size, bytes([GUARD_BYTE]) * (mapped - GUARD - size))
        self.blocks.append((block, size))
        return block

    def spoiled_guards(self):
        """Where a guard byte of any block has changed, as text, or None."""
        for block, size in self.blocks:
            below = self.read(block - GUARD, GUARD)
            above_start = block + size
            above = self.read(above_start, GUARD)
            for base, data in ((block - GUARD, below), (above_start, above)):
                for i, b in enumerate(data):
                    if b != GUARD_BYTE:
                        side = "below" if base < block else "above"
                        return f"guard byte at {base + i:#010x} ({side} the block at {block:#010x}) changed"
        return None

    def free_blocks(self):
        for block, size in self.blocks:
            self.uc.mem_unmap(block - GUARD, GUARD + align(size) + GUARD)
        self.blocks = []
