/*
 * Runs 32-bit PE code on the unicorn x86 CPU. The CPU reaches the stack, the caller's data and the
 * GlobalAlloc blocks through callbacks into memory of this program, while loaded images and the
 * services page are its own mappings. Each imported service is bound to a short stub whose int3
 * enters OnService, which reads the stdcall arguments, runs Serve and records the call. Call and
 * RunToExit build a frame whose return address is the sentinel, and Run starts the CPU and turns
 * what the hooks left in problem_, exited_ and returned_ into a result or a Fault. A Machine is
 * built first, images are loaded next, and then calls follow, with ReleaseBlocks between runs to
 * reuse block mappings.
 */
#include "machine.h"

#include <unicorn/x86.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace emu {

namespace {

// A service's module, exported name and count of 32-bit stdcall arguments. The count sets the
// stub's `ret` size and how many arguments OnService reads, so it must stay at most 4, the size of
// the args arrays.
struct ServiceInfo {
    const char* module;
    const char* name;
    uint32_t arguments;
};
// In the order of Service.
constexpr ServiceInfo kServices[] = {
    {"KERNEL32.DLL", "WinExec", 2},
    {"KERNEL32.DLL", "GlobalAlloc", 2},
    {"KERNEL32.DLL", "ExitProcess", 1},
    {"USER32.DLL", "MessageBoxA", 4},
    {"USER32.DLL", "InvalidateRect", 3},
};
// Each service takes 16 bytes of the services page, so with 5 services the sentinel lies 80 bytes
// past kServicesBase.
constexpr uint32_t kServiceCount = sizeof kServices / sizeof kServices[0];
// The return address of every call: an int3 that ends the run.
constexpr uint32_t kSentinel = kServicesBase + 16 * kServiceCount;
// Where the emulator is told to stop, never reached: it drops its translation
// of that address after every run, and a stop address that is run would be
// translated anew each time into fresh space of its code buffer, which after
// some 4 million runs is full (unicorn 2.0.1 then stalls or crashes).
constexpr uint32_t kUnreached = kServicesBase + kPage - 1;
constexpr uint32_t kTextLimit = 0x100000;  // what a service reads of a text at most

// A callee-saved register, the fixed value Run loads into it before each run, and the name Call
// reports if the value has changed on return.
struct Saved {
    int reg;
    uint32_t value;
    const char* name;
};
constexpr Saved kCalleeSaved[] = {
    {UC_X86_REG_EBX, 0xB0B0B0B0, "ebx"},
    {UC_X86_REG_ESI, 0x51515151, "esi"},
    {UC_X86_REG_EDI, 0xD1D1D1D1, "edi"},
    {UC_X86_REG_EBP, 0xBEBEBEBE, "ebp"},
};

// Turns unicorn's access kinds into the wording of fault messages. Kinds not listed fall back to
// "access".
const char* AccessName(uc_mem_type type) {
    switch (type) {
        case UC_MEM_READ_UNMAPPED: return "read of unmapped memory";
        case UC_MEM_WRITE_UNMAPPED: return "write to unmapped memory";
        case UC_MEM_FETCH_UNMAPPED: return "fetch from unmapped memory";
        case UC_MEM_READ_PROT: return "read of unreadable memory";
        case UC_MEM_WRITE_PROT: return "write to read-only memory";
        case UC_MEM_FETCH_PROT: return "fetch from memory that is not executable";
        case UC_MEM_READ: return "read";
        case UC_MEM_WRITE: return "write";
        default: return "access";
    }
}

// Turns any unicorn error into a Fault that names the step and gives unicorn's own error text.
void Check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw Fault(std::string(what) + ": " + uc_strerror(err));
}

uint32_t Reg(uc_engine* uc, int reg) {
    uint32_t v = 0;
    uc_reg_read(uc, reg, &v);
    return v;
}

void SetReg(uc_engine* uc, int reg, uint32_t v) {
    uc_reg_write(uc, reg, &v);
}

// Rounds up to a multiple of 8, so 13 becomes 16 and 16 stays 16.
uint32_t Align8(uint32_t n) {
    return (n + 7) & ~7u;
}

}  // namespace

std::string Hex8(uint32_t v) {
    char s[16];
    snprintf(s, sizeof s, "%#010x", v);
    return s;
}

const char* ServiceName(Service s) {
    return kServices[static_cast<int>(s)].name;
}

std::string Describe(const ServiceCall& c) {
    // printf's # flag adds no "0x" to zero, so zero is written out as "0x0" here.
    auto hex = [](uint32_t v) {
        char s[16];
        snprintf(s, sizeof s, "%#x", v);
        return std::string(v == 0 ? "0x0" : s);
    };
    // A text that ran into unmapped memory gets "...(no end)" in place of its closing quote.
    auto quoted = [](const std::string& text, bool ended) { return "'" + text + (ended ? "'" : "...(no end)"); };
    std::string out = std::string(ServiceName(c.service)) + "(";
    switch (c.service) {
        case Service::WinExec:
            out += quoted(c.text, c.text_ended) + ", " + hex(c.args[1]);
            break;
        case Service::MessageBoxA:
            out += hex(c.args[0]) + ", " + quoted(c.text, c.text_ended) + ", " + quoted(c.caption, c.caption_ended) +
                   ", " + hex(c.args[3]);
            break;
        // Services that read no text show each of their arguments in hex, as many as the table
        // gives them.
        default:
            for (uint32_t i = 0; i < kServices[static_cast<int>(c.service)].arguments; i++)
                out += (i != 0 ? ", " : "") + hex(c.args[i]);
    }
    return out + ")";
}

// Gives the export's RVA from the name table, moved to the loaded base.
uint32_t Image::Export(const std::string& name) const {
    auto it = pe.export_names.find(name);
    return it == pe.export_names.end() ? 0 : base + it->second;
}

// Unsigned subtraction: an ordinal below the ordinal base wraps to a huge index and so gives 0.
uint32_t Image::ExportByOrdinal(uint32_t ordinal) const {
    uint32_t index = ordinal - pe.export_ordinal_base;
    return index < pe.export_functions.size() ? base + pe.export_functions[index] : 0;
}

Machine::Machine() {
    Check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "opening the CPU");
    // The services page is unicorn's own memory, not host memory, so the stubs are fetched like
    // any other code.
    Check(uc_mem_map(uc_, kServicesBase, kPage, UC_PROT_READ | UC_PROT_EXEC), "mapping the services");
    MapHost(kStackBase, kStackSize, false);
    MapHost(kDataBase, kDataSize, false);
    // Each service is `int3` then `ret 4*arguments`: the interrupt hands it to
    // Serve, and the service itself removes its arguments, as stdcall asks.
    // ExitProcess's loops on itself instead, as it never returns. (A code
    // hook would make the CPU call out at every instruction.) The sentinel's
    // int3 ends the run.
    for (uint32_t i = 0; i < kServiceCount; i++) {
        // Byte count for `ret imm16`. MessageBoxA takes 4 arguments, so its stub is CC C2 10 00.
        uint32_t n = 4 * kServices[i].arguments;
        uint8_t code[4] = {0xCC, 0xC2, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        // EB FE is a short jump to itself.
        if (static_cast<Service>(i) == Service::ExitProcess) code[1] = 0xEB, code[2] = 0xFE;
        Write(kServicesBase + 16 * i, code, sizeof code);
    }
    const uint8_t stop = 0xCC;
    Write(kSentinel, &stop, 1);
    uc_hook hook;
    // A hook range whose begin lies above its end covers every address.
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(OnService), this, 1, 0),
          "hooking the services");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(OnBadAccess), this, 1, 0),
          "hooking bad accesses");
}

Machine::~Machine() {
    // The CPU is closed before the host bytes are freed, so no callback can reach freed memory.
    uc_close(uc_);
    for (const auto& r : host_) free(r->bytes);
}

// Memory ---------------------------------------------------------------

// The stack, the caller's data and the blocks lie in memory of this program
// that the CPU reaches through callbacks, so that the machine reads and
// writes them directly. As plain memory of the CPU, every store the code
// made would also look for translated code to drop, at the cost of a few
// allocations a store: in an instrumented program, most of a run's time.
void Machine::MapHost(uint32_t at, uint32_t size, bool block) {
    // Each HostRegion is held through a unique_ptr because the CPU keeps its address as callback
    // data, and that address must not move when host_ grows.
    auto region = std::make_unique<HostRegion>();
    region->machine = this;
    region->address = at;
    region->size = size;
    region->block = block;
    // Every caller passes a size that is a multiple of the page, as aligned_alloc needs.
    region->bytes = static_cast<uint8_t*>(aligned_alloc(kPage, size));
    if (region->bytes == nullptr) throw Fault("no memory for " + std::to_string(size) + " bytes");
    // The same region serves as callback data for reads and for writes.
    uc_err err = uc_mmio_map(uc_, at, size, OnHostRead, region.get(), OnHostWrite, region.get());
    if (err != UC_ERR_OK) {
        free(region->bytes);
        Check(err, "mapping memory");
    }
    host_.push_back(std::move(region));
}

// Nothing happens when no region starts exactly at `at`.
void Machine::UnmapHost(uint32_t at) {
    for (size_t k = 0; k < host_.size(); k++)
        if (host_[k]->address == at) {
            uc_mem_unmap(uc_, at, host_[k]->size);
            free(host_[k]->bytes);
            host_.erase(host_.begin() + static_cast<long>(k));
            return;
        }
}

// The end is computed in 64 bits so that a range near the top of the address space cannot wrap and
// pass the test.
uint8_t* Machine::Host(uint32_t at, uint32_t size) {
    for (const auto& r : host_)
        if (at >= r->address && uint64_t{at} + size <= uint64_t{r->address} + r->size)
            return r->bytes + (at - r->address);
    return nullptr;
}

// Sizes the CPU asks for are 1, 2, 4 and 8; each copy has a fixed size, so
// that it needs no library call.
uint64_t Machine::OnHostRead(uc_engine* uc, uint64_t offset, unsigned size, void* region) {
    auto& r = *static_cast<HostRegion*>(region);
    // The guard check comes before the copy, so a violation is recorded with the eip of the
    // accessing instruction. Regions that are not blocks, the stack and the data, are never
    // checked.
    if (r.block) r.machine->CheckBlockAccess(uc, UC_MEM_READ, r.address + static_cast<uint32_t>(offset), size);
    const uint8_t* p = r.bytes + offset;
    uint64_t value = 0;
    switch (size) {
        case 1: value = *p; break;
        case 2: memcpy(&value, p, 2); break;
        case 4: memcpy(&value, p, 4); break;
        default: memcpy(&value, p, 8); break;
    }
    return value;
}

void Machine::OnHostWrite(uc_engine* uc, uint64_t offset, unsigned size, uint64_t value, void* region) {
    auto& r = *static_cast<HostRegion*>(region);
    // Same check as on reads, with the access reported as a write.
    if (r.block) r.machine->CheckBlockAccess(uc, UC_MEM_WRITE, r.address + static_cast<uint32_t>(offset), size);
    uint8_t* p = r.bytes + offset;
    switch (size) {
        case 1: *p = static_cast<uint8_t>(value); break;
        case 2: memcpy(p, &value, 2); break;
        case 4: memcpy(p, &value, 4); break;
        default: memcpy(p, &value, 8); break;
    }
}

// Host memory is copied directly, without the CPU. Anything else, such as an image or the services
// page, goes through uc_mem_read.
void Machine::Read(uint32_t at, void* out, uint32_t size) {
    if (size == 0) return;
    if (const uint8_t* p = Host(at, size)) {
        memcpy(out, p, size);
        return;
    }
    if (uc_mem_read(uc_, at, out, size) != UC_ERR_OK)
        throw Fault(std::to_string(size) + " bytes at " + Hex8(at) + " are not in mapped memory");
}

std::vector<uint8_t> Machine::Read(uint32_t at, uint32_t size) {
    std::vector<uint8_t> out(size);
    Read(at, out.data(), size);
    return out;
}

void Machine::Write(uint32_t at, const void* data, uint32_t size) {
    if (size == 0) return;
    if (uint8_t* p = Host(at, size)) {
        memcpy(p, data, size);
        return;
    }
    if (uc_mem_write(uc_, at, data, size) != UC_ERR_OK)
        throw Fault(std::to_string(size) + " bytes at " + Hex8(at) + " are not in mapped memory");
}

// Reads the 4 bytes in host order, which is little-endian like the emulated x86.
uint32_t Machine::Dword(uint32_t at) {
    uint32_t v;
    Read(at, &v, 4);
    return v;
}

void Machine::PutDword(uint32_t at, uint32_t value) {
    Write(at, &value, 4);
}

// Works in chunks that never cross a page, so an unmapped page ends the text at the last readable
// byte instead of failing the whole read. A limit of 0 returns an empty text that has not ended.
std::string Machine::Text(uint32_t at, uint32_t limit, bool* ended) {
    std::string out;
    char chunk[kPage];
    while (out.size() < limit) {
        uint32_t from = at + static_cast<uint32_t>(out.size());
        // Rest of the page, capped by what is left of the limit. Starting 16 bytes short of a page
        // end, the first chunk is 16 bytes and later chunks are whole pages.
        uint32_t n = std::min<uint32_t>(kPage - (from & (kPage - 1)), limit - static_cast<uint32_t>(out.size()));
        if (const uint8_t* p = Host(from, n))
            memcpy(chunk, p, n);
        else if (uc_mem_read(uc_, from, chunk, n) != UC_ERR_OK)
            break;
        // The first zero byte ends the text; the bytes after it in the chunk are dropped.
        const void* zero = memchr(chunk, 0, n);
        if (zero != nullptr) {
            out.append(chunk, static_cast<const char*>(zero) - chunk);
            *ended = true;
            return out;
        }
        out.append(chunk, n);
    }
    *ended = false;
    return out;
}

// Loading ----------------------------------------------------------------

Image Machine::Load(const std::string& path, uint32_t base) {
    return Load(ReadPe(path), base);
}

// Everything is written while the image is writable; then each part gets
// its own protection: the headers read-only, each section as it asks, the
// rest of the image not accessible at all.
Image Machine::Load(PeImage pe, uint32_t base) {
    Image image;
    // Relocation and binding are done on the file's view before it is mapped, so the bytes written
    // already hold their final values.
    image.base = base != 0 ? base : pe.image_base;
    image.size = static_cast<uint32_t>(pe.view.size());
    image.entry = image.base + pe.entry_rva;
    image.pe = std::move(pe);
    Relocate(image, image.base - image.pe.image_base);
    Bind(image);
    // The whole image is mapped writable so that a single Write can fill it; the protections are
    // narrowed right after.
    Check(uc_mem_map(uc_, image.base, image.size, UC_PROT_ALL), ("mapping " + image.pe.name).c_str());
    Write(image.base, image.pe.view.data(), image.size);
    // The protections are applied in order: nothing at all, then the headers readable, then each
    // section's own rights over its pages, so a later step wins where ranges overlap.
    uc_mem_protect(uc_, image.base, image.size, UC_PROT_NONE);
    uc_mem_protect(uc_, image.base, PageAlign(image.pe.headers_size), UC_PROT_READ);
    for (const Section& s : image.pe.sections) {
        uint32_t perms = 0;
        if (s.characteristics & kSectionRead) perms |= UC_PROT_READ;
        if (s.characteristics & kSectionWrite) perms |= UC_PROT_WRITE;
        if (s.characteristics & kSectionExecute) perms |= UC_PROT_EXEC;
        uc_mem_protect(uc_, image.base + s.rva, PageAlign(s.extent), perms);
    }
    return image;
}

void Machine::Unload(const Image& image) {
    uc_mem_unmap(uc_, image.base, image.size);
}

// Adds the load delta to each relocated 32-bit word. Loading an image based at 0x400000 at
// 0x500000 gives a delta of 0x100000, and 0x401234 becomes 0x501234. A negative delta wraps, which
// adds up to the same result.
void Machine::Relocate(Image& image, uint32_t delta) {
    if (delta == 0) return;
    if (!image.pe.has_relocation_directory) throw Fault(image.pe.name + ": no base relocations, so it cannot move");
    std::vector<uint8_t>& view = image.pe.view;
    for (const Relocation& r : image.pe.relocations) {
        // Checks that all 4 bytes lie inside the view before touching them.
        if (r.rva + 4 > view.size()) throw Fault(image.pe.name + ": relocation at " + Hex8(r.rva) + " is outside the image");
        uint32_t word;
        memcpy(&word, &view[r.rva], 4);
        word += delta;
        memcpy(&view[r.rva], &word, 4);
    }
}

// Writes each import's slot with the address of its service stub. The module and name must match
// the table exactly, case included, and an import by ordinal is a Fault.
void Machine::Bind(Image& image) {
    for (const Import& imp : image.pe.imports) {
        if (imp.name.empty())
            throw Fault(image.pe.name + ": import by ordinal " + std::to_string(imp.ordinal) + " from " + imp.module);
        uint32_t address = 0;
        for (uint32_t i = 0; i < kServiceCount; i++)
            if (imp.module == kServices[i].module && imp.name == kServices[i].name) address = kServicesBase + 16 * i;
        if (address == 0)
            throw Fault(image.pe.name + ": import " + imp.module + ":" + imp.name + " is not a service of this machine");
        // at() throws when the slot's RVA lies outside the view.
        memcpy(&image.pe.view.at(imp.slot_rva), &address, 4);
    }
}

// Calls ------------------------------------------------------------------

uint32_t Machine::Call(uint32_t address, const uint32_t* args, size_t count, const char* name,
                       Convention convention) {
    // The return address, the sentinel, then the arguments, as a caller pushes them.
    uint32_t frame[16];
    // The frame holds 16 words, and one of them is the return address.
    if (count > 15) throw Fault(std::string(name) + ": too many arguments");
    frame[0] = kSentinel;
    std::copy(args, args + count, frame + 1);
    uint32_t n = static_cast<uint32_t>(count);
    // Leaves 0x100 bytes above the frame. With 2 arguments esp is 0x110000 - 0x100 - 12 =
    // 0x10FEF4, pointing at the sentinel with the arguments above it.
    uint32_t esp = kStackBase + kStackSize - 0x100 - 4 * (n + 1);
    Write(esp, frame, 4 * (n + 1));
    uint32_t eip = Run(address, esp, name);
    // Checked before eip: after ExitProcess the CPU stands in that stub's loop, not at the
    // sentinel.
    if (exited_) throw Fault(std::string(name) + ": ended the process");
    if (eip != kSentinel)
        throw Fault(std::string(name) + ": did not return within " + std::to_string(timeout_us / 1000000) + " s (at " +
                    Hex8(eip) + ")");
    // The sentinel's `ret` popped 4 bytes. A stdcall routine with 2 arguments leaves ESP at esp +
    // 12, so removed is 8. A cdecl routine leaves it at esp + 4, so removed is 0.
    uint32_t removed = Reg(uc_, UC_X86_REG_ESP) - (esp + 4);
    uint32_t expected = convention == Convention::Stdcall ? 4 * n : 0;
    if (removed != expected)
        throw Fault(std::string(name) + " removed " + std::to_string(static_cast<int32_t>(removed)) +
                    " argument bytes from the stack, not " + std::to_string(expected));
    for (const Saved& s : kCalleeSaved)
        if (Reg(uc_, s.reg) != s.value) throw Fault(std::string(name) + " changed " + s.name);
    return Reg(uc_, UC_X86_REG_EAX);
}

void Machine::RunToExit(uint32_t address, const char* name) {
    // Same layout as Call with no arguments. A routine that simply returns lands on the sentinel,
    // leaves exited_ false, and so becomes a Fault.
    uint32_t esp = kStackBase + kStackSize - 0x104;
    PutDword(esp, kSentinel);
    uint32_t eip = Run(address, esp, name);
    if (!exited_) throw Fault(std::string(name) + ": did not end through ExitProcess (stopped at " + Hex8(eip) + ")");
}

// Loads the fixed register values, clears the state the hooks set, and runs. The stop address is
// never reached; a run ends through a hook, a fault or the timeout.
uint32_t Machine::Run(uint32_t address, uint32_t esp, const char* name) {
    SetReg(uc_, UC_X86_REG_ESP, esp);
    SetReg(uc_, UC_X86_REG_EAX, 0xEEEEEEEE);
    for (const Saved& s : kCalleeSaved) SetReg(uc_, s.reg, s.value);
    problem_.clear();
    exited_ = false;
    returned_ = false;
    instructions = 0;
    calls_made++;
    uc_err err = uc_emu_start(uc_, address, kUnreached, timeout_us, 0);
    // The sentinel's int3 leaves EIP one byte past it, so a return is reported as the sentinel
    // itself.
    uint32_t eip = returned_ ? kSentinel : Reg(uc_, UC_X86_REG_EIP);
    // A message a hook already recorded is kept, because it names the cause more precisely than
    // unicorn's error code.
    if (err != UC_ERR_OK && problem_.empty())
        problem_ = "the CPU stopped at " + Hex8(eip) + ": " + uc_strerror(err);
    if (!problem_.empty()) throw Fault(std::string(name) + ": " + problem_);
    return eip;
}

void Machine::CountInstructions(bool on) {
    // Turning counting on or off twice in a row does nothing; count_hook_ is 0 exactly while no
    // counting hook is installed.
    if (on == (count_hook_ != 0)) return;
    if (on) {
        Check(uc_hook_add(uc_, &count_hook_, UC_HOOK_CODE, reinterpret_cast<void*>(OnInstruction), this, 1, 0),
              "hooking every instruction");
    } else {
        uc_hook_del(uc_, count_hook_);
        count_hook_ = 0;
    }
}

void Machine::OnInstruction(uc_engine*, uint64_t address, uint32_t, void* self) {
    // A service's int3 is only this machine's way into Serve; the sentinel's
    // is the return to the caller.
    uint32_t offset = static_cast<uint32_t>(address) - kServicesBase;
    // Offsets 0, 16, ..., 80 are the 5 stubs' int3 and the sentinel. An address below
    // kServicesBase wraps to a large offset and is counted.
    if (offset <= 16 * kServiceCount && offset % 16 == 0) return;
    static_cast<Machine*>(self)->instructions++;
}

// The services -------------------------------------------------------------

void Machine::OnService(uc_engine* uc, uint32_t interrupt, void* self) {
    Machine& m = *static_cast<Machine*>(self);
    // eip is past the int3 now.
    uint32_t offset = Reg(uc, UC_X86_REG_EIP) - 1 - kServicesBase;
    // The sentinel is checked first: it lies at a multiple of 16 and would otherwise look like a
    // service past the table.
    if (interrupt == 3 && offset == kSentinel - kServicesBase) {
        m.returned_ = true;
        uc_emu_stop(uc);
        return;
    }
    // Any other interrupt, or an int3 that is not at the start of a stub, stops the run as a
    // problem.
    if (interrupt != 3 || offset % 16 != 0 || offset / 16 >= kServiceCount) {
        m.problem_ = "interrupt " + std::to_string(interrupt) + " at " + Hex8(Reg(uc, UC_X86_REG_EIP));
        uc_emu_stop(uc);
        return;
    }
    // Once ExitProcess has been served, a later service int3 is ignored and not recorded.
    if (m.exited_) return;
    auto service = static_cast<Service>(offset / 16);
    uint32_t args[4] = {};
    uint32_t esp = Reg(uc, UC_X86_REG_ESP);
    try {
        // esp points at the return address, since int3 is the stub's first instruction, so the
        // arguments start 4 bytes above it. Faults from this read and from Serve become the run's
        // problem.
        m.Read(esp + 4, args, 4 * kServices[offset / 16].arguments);
        uint32_t result = m.Serve(service, args);
        SetReg(uc, UC_X86_REG_EAX, result);
    } catch (const Fault& e) {
        m.problem_ = std::string(ServiceName(service)) + ": " + e.what();
        uc_emu_stop(uc);
        return;
    }
    // Only ExitProcess stops the run from here. Every other service goes on to its `ret`, which
    // removes the arguments.
    if (service == Service::ExitProcess) {
        m.exited_ = true;
        uc_emu_stop(uc);
    }
}

uint32_t Machine::Serve(Service s, const uint32_t* args) {
    // Both ended flags start true, so services that read no text never show "no end".
    ServiceCall call{s, {args[0], args[1], args[2], args[3]}, 0, {}, {}, true, true};
    uint32_t result = 0;
    switch (s) {
        case Service::WinExec: {
            call.text = Text(args[0], kTextLimit, &call.text_ended);
            if (!call.text_ended) throw Fault("the command line at " + Hex8(args[0]) + " has no end in mapped memory");
            // The program is the first word, lowercased, or the whole line when it has no space.
            // "COPY a b" gives "copy", which is missing by default, so the result is
            // kFileNotFound.
            std::string program = call.text.substr(0, call.text.find(' '));
            for (char& c : program) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            bool missing = nothing_found ||
                           std::find(missing_programs.begin(), missing_programs.end(), program) != missing_programs.end();
            result = missing ? kFileNotFound : kStarted;
            break;
        }
        case Service::GlobalAlloc:
            result = Allocate(args[0], args[1]);
            break;
        case Service::ExitProcess:
            break;
        case Service::MessageBoxA:
            // A text that runs into unmapped memory is recorded as such.
            call.text = Text(args[1], kTextLimit, &call.text_ended);
            call.caption = Text(args[2], kTextLimit, &call.caption_ended);
            // Answers are used oldest first; when none are left the result stays 0.
            if (!answers.empty()) {
                result = answers.front();
                answers.erase(answers.begin());
            }
            break;
        case Service::InvalidateRect:
            result = 1;
            break;
    }
    call.result = result;
    calls.push_back(std::move(call));
    return result;
}

uint32_t Machine::Allocate(uint32_t, uint32_t size) {
    // The flags are ignored. fail_next_alloc is cleared on every call, even one that fails because
    // of fail_alloc or a size over 0x100000.
    bool fail = fail_alloc || fail_next_alloc || size > 0x100000;
    fail_next_alloc = false;
    if (fail) return 0;
    // Slots follow the order of calls since the last ReleaseBlocks. An allocation of 64 then 128,
    // released, then 64 and 256 again reuses slot 0 and remaps slot 1 onward.
    size_t slot = blocks.size();
    bool fresh = slot == mapped_.size() || mapped_[slot].size != size;
    if (fresh) {
        // A block of another size: this slot and every later one are mapped anew.
        for (size_t k = slot; k < mapped_.size(); k++) UnmapHost((mapped_[k].address & ~(kPage - 1)) - kPage);
        mapped_.resize(slot);
        // The heap restarts at its base only when slot 0 is remapped, since every mapping has been
        // unmapped by then. Otherwise new mappings go above the old ones.
        if (slot == 0) heap_top_ = kHeapBase;
        // One guard page, then the block's pages.
        uint32_t length = kPage + PageAlign(size);
        if (heap_top_ + length > kHeapBase + kHeapSize) return 0;
        MapHost(heap_top_, length, true);
        // The block sits at the top of its mapping, rounded to 8. A size of 10 rounds to 16, so it
        // ends 6 bytes short of the mapping's end.
        mapped_.push_back({heap_top_ + length - Align8(size), size});
        heap_top_ += length + kPage;  // an unmapped page between blocks
    }
    const Block& b = mapped_[slot];
    blocks.push_back(b);
    // on_block fills the block and its guards in full; otherwise guard bytes go from the guard
    // page's start, with the marker over the block's size bytes.
    if (on_block) {
        on_block(slot, b, fresh);
    } else {
        // Guard bytes all round, then the marker in the block.
        uint32_t start = (b.address & ~(kPage - 1)) - kPage;
        uint32_t length = b.address + PageAlign(b.size) - start;
        std::vector<uint8_t> bytes(length, kGuardByte);
        std::fill(bytes.begin() + (b.address - start), bytes.begin() + (b.address - start) + size, kBlockMarker);
        Write(start, bytes.data(), length);
    }
    return b.address;
}

void Machine::ReleaseBlocks() {
    // Only the list is cleared. mapped_ and the bytes stay, so the next allocations of matching
    // sizes get the same addresses with their old contents.
    blocks.clear();
}

// Reports the first changed byte it finds, looking block by block and below each block before
// above it. These reads go straight to host memory, so they never trigger the guard check.
std::string Machine::SpoiledGuards() {
    for (const Block& b : blocks) {
        uint32_t start = (b.address & ~(kPage - 1)) - kPage;
        uint32_t end = b.address + PageAlign(b.size);
        std::vector<uint8_t> below = Read(start, b.address - start);
        std::vector<uint8_t> above = Read(b.address + b.size, end - (b.address + b.size));
        for (size_t i = 0; i < below.size(); i++)
            if (below[i] != kGuardByte)
                return "guard byte at " + Hex8(start + static_cast<uint32_t>(i)) + " (below the block at " +
                       Hex8(b.address) + ") changed";
        for (size_t i = 0; i < above.size(); i++)
            if (above[i] != kGuardByte)
                return "guard byte at " + Hex8(b.address + b.size + static_cast<uint32_t>(i)) + " (above the block at " +
                       Hex8(b.address) + ") changed";
    }
    return "";
}

// Access control -------------------------------------------------------------

void Machine::GuardBlocks(bool on) {
    guarded_ = on;
    // The open range starts empty, so nothing in the blocks is open until Open is called.
    open_from_ = open_to_ = 0;
}

// Half-open: `to` itself is outside the range.
void Machine::Open(uint32_t from, uint32_t to) {
    open_from_ = from;
    open_to_ = to;
}

void Machine::CheckBlockAccess(uc_engine* uc, uc_mem_type type, uint32_t address, unsigned size) {
    // An earlier recorded problem is kept, so the first violation is the one reported.
    if (!guarded_ || (address >= open_from_ && uint64_t{address} + size <= open_to_) || !problem_.empty()) return;
    std::string where = "outside the blocks";
    // A block's range runs from its guard page to its page-rounded end. When several blocks match,
    // the last one found names the place.
    for (const Block& b : blocks)
        if (address + size > (b.address & ~(kPage - 1)) - kPage && address < b.address + PageAlign(b.size)) {
            // Signed, so a guard byte just below a block shows as a negative offset, such as -4.
            long long offset = static_cast<long long>(address) - b.address;
            where = "at offset " + std::to_string(offset) + " of the block at " + Hex8(b.address);
        }
    char open[64];
    if (open_from_ < open_to_)
        snprintf(open, sizeof open, "[%#x, %#x)", open_from_, open_to_);
    else
        snprintf(open, sizeof open, "nothing");
    problem_ = std::string(AccessName(type)) + " of " + std::to_string(size) + " bytes " + where + " (" +
               Hex8(address) + ", code at " + Hex8(Reg(uc, UC_X86_REG_EIP)) + "), where the step may reach " + open;
    uc_emu_stop(uc);
}

// Keeps any earlier problem. Returning false leaves the access unhandled, so unicorn stops the run
// with an error, and Run then reports the message recorded here.
bool Machine::OnBadAccess(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
    Machine& m = *static_cast<Machine*>(self);
    if (m.problem_.empty())
        m.problem_ = std::string(AccessName(type)) + " at " + Hex8(static_cast<uint32_t>(address)) + " (" +
                     std::to_string(size) + " bytes, code at " + Hex8(Reg(uc, UC_X86_REG_EIP)) + ")";
    return false;
}

}  // namespace emu
