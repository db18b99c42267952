/*
 * Emulates a 32-bit x86 machine with Unicorn that loads PE images, relocates them, binds their
 * imports to a few built-in services and calls their code while checking how it behaves. Each
 * service is a 16-byte stub at kServicesBase. A code hook on the stubs' range reads the stub's
 * stack arguments, runs Serve (which records a ServiceCall and sets EAX) and lets the stub's
 * return remove those arguments. Call and RunToExit push kSentinel as the return address and stop
 * when EIP reaches it. Hooks only store a message in problem_ and stop the CPU; Run turns that
 * message into a Fault after uc_emu_start returns. GlobalAlloc blocks sit between guard bytes and
 * unmapped pages, and GuardBlocks with Open limits which heap bytes a step may touch.
 */
#include "machine.h"

#include <unicorn/x86.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace emu {

namespace {

// Bind matches module and name exactly against imports. arguments counts dwords and sets both the
// stub's return size and how many stack words OnService reads.
struct ServiceInfo {
    const char* module;
    const char* name;
    uint32_t arguments;
};
// In the order of Service; each routine is `ret 4*arguments`, so the service
// itself removes its arguments, as stdcall asks; ExitProcess's never returns.
constexpr ServiceInfo kServices[] = {
    {"KERNEL32.DLL", "WinExec", 2},
    {"KERNEL32.DLL", "GlobalAlloc", 2},
    {"KERNEL32.DLL", "ExitProcess", 1},
    {"USER32.DLL", "MessageBoxA", 4},
    {"USER32.DLL", "InvalidateRect", 3},
};
constexpr uint32_t kServiceCount = sizeof kServices / sizeof kServices[0];
// The first address after the last stub: with five services, kServicesBase + 80. It is the return
// address that Call pushes and the stop address given to uc_emu_start. The service hook ends one
// byte before it, so returning there is not taken as a service.
constexpr uint32_t kSentinel = kServicesBase + 16 * kServiceCount;
// Equals 1,048,576 bytes, so a text with no NUL stops there and is reported as unended.
constexpr uint32_t kTextLimit = 0x100000;  // what a service reads of a text at most

struct Saved {
    int reg;
    uint32_t value;
    const char* name;
};
// Each run plants these distinct patterns, and Call compares them afterwards, so a change names
// the register that was not kept.
constexpr Saved kCalleeSaved[] = {
    {UC_X86_REG_EBX, 0xB0B0B0B0, "ebx"},
    {UC_X86_REG_ESI, 0x51515151, "esi"},
    {UC_X86_REG_EDI, 0xD1D1D1D1, "edi"},
    {UC_X86_REG_EBP, 0xBEBEBEBE, "ebp"},
};

// Both access hooks use these phrases; any other type falls back to the plain word "access".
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

void Check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw Fault(std::string(what) + ": " + uc_strerror(err));
}

// v starts at 0 and the result of uc_reg_read is not checked, so a failed read gives 0.
uint32_t Reg(uc_engine* uc, int reg) {
    uint32_t v = 0;
    uc_reg_read(uc, reg, &v);
    return v;
}

void SetReg(uc_engine* uc, int reg, uint32_t v) {
    uc_reg_write(uc, reg, &v);
}

// Rounds up to a multiple of 8: 13 gives 16, 16 stays 16.
uint32_t Align8(uint32_t n) {
    return (n + 7) & ~7u;
}

}  // namespace

// Prints 0x followed by eight digits, e.g. 0x1000 gives "0x00001000". The # flag adds no 0x for
// zero, so 0 gives ten zeros.
std::string Hex8(uint32_t v) {
    char s[16];
    snprintf(s, sizeof s, "%#010x", v);
    return s;
}

// Indexes kServices by the enum's value, so both must list the services in the same order.
const char* ServiceName(Service s) {
    return kServices[static_cast<int>(s)].name;
}

// Returns an absolute address (load base plus RVA), or 0 when the name is not exported.
uint32_t Image::Export(const std::string& name) const {
    auto it = pe.export_names.find(name);
    return it == pe.export_names.end() ? 0 : base + it->second;
}

// With ordinal base 1, ordinal 3 reads entry 2. An ordinal below the base wraps to a huge index,
// fails the bound check and gives 0.
uint32_t Image::ExportByOrdinal(uint32_t ordinal) const {
    uint32_t index = ordinal - pe.export_ordinal_base;
    return index < pe.export_functions.size() ? base + pe.export_functions[index] : 0;
}

Machine::Machine() {
    Check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "opening the CPU");
    Check(uc_mem_map(uc_, kServicesBase, kPage, UC_PROT_READ | UC_PROT_EXEC), "mapping the services");
    Check(uc_mem_map(uc_, kStackBase, kStackSize, UC_PROT_READ | UC_PROT_WRITE), "mapping the stack");
    Check(uc_mem_map(uc_, kDataBase, kDataSize, UC_PROT_READ | UC_PROT_WRITE), "mapping the caller's data");
    for (uint32_t i = 0; i < kServiceCount; i++) {
        uint32_t n = 4 * kServices[i].arguments;
        // A return that removes n bytes, with n in little-endian order: MessageBoxA's 4 arguments
        // give n = 16, so the bytes are 0xC2, 16, 0.
        uint8_t code[3] = {0xC2, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        // ExitProcess's stub loops in place, so only the hook's uc_emu_stop ends that run.
        if (static_cast<Service>(i) == Service::ExitProcess) code[0] = 0xEB, code[1] = 0xFE, code[2] = 0x90;
        Write(kServicesBase + 16 * i, code, sizeof code);
    }
    uc_hook hook;
    Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(OnService), this, kServicesBase,
                      kSentinel - 1),
          "hooking the services");
    // In Unicorn, a begin above the end hooks every address, so each unmapped or protected access
    // anywhere is caught.
    Check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(OnBadAccess), this, 1, 0),
          "hooking bad accesses");
}

Machine::~Machine() {
    uc_close(uc_);
}

// Memory ---------------------------------------------------------------

void Machine::Read(uint32_t at, void* out, uint32_t size) {
    // A size of 0 never touches Unicorn, so an empty read succeeds at any address.
    if (size != 0 && uc_mem_read(uc_, at, out, size) != UC_ERR_OK)
        throw Fault(std::to_string(size) + " bytes at " + Hex8(at) + " are not in mapped memory");
}

std::vector<uint8_t> Machine::Read(uint32_t at, uint32_t size) {
    std::vector<uint8_t> out(size);
    Read(at, out.data(), size);
    return out;
}

void Machine::Write(uint32_t at, const void* data, uint32_t size) {
    if (size != 0 && uc_mem_write(uc_, at, data, size) != UC_ERR_OK)
        throw Fault(std::to_string(size) + " bytes at " + Hex8(at) + " are not in mapped memory");
}

uint32_t Machine::Dword(uint32_t at) {
    uint32_t v;
    Read(at, &v, 4);
    return v;
}

void Machine::PutDword(uint32_t at, uint32_t value) {
    Write(at, &value, 4);
}

// Reads one page at a time, so a text that ends just before an unmapped page is still found. With
// a 0x1000 page, a read from 0x1FF0 takes only 0x10 bytes. ended is false when the limit is
// reached or memory runs out, and the bytes read so far are returned.
std::string Machine::Text(uint32_t at, uint32_t limit, bool* ended) {
    std::string out;
    char chunk[kPage];
    while (out.size() < limit) {
        uint32_t from = at + static_cast<uint32_t>(out.size());
        uint32_t n = std::min<uint32_t>(kPage - (from & (kPage - 1)), limit - static_cast<uint32_t>(out.size()));
        if (uc_mem_read(uc_, from, chunk, n) != UC_ERR_OK) break;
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
    // A base of 0 loads the image at its preferred address.
    image.base = base != 0 ? base : pe.image_base;
    image.size = static_cast<uint32_t>(pe.view.size());
    image.entry = image.base + pe.entry_rva;
    image.pe = std::move(pe);
    // delta is unsigned and wraps, so moving down works too. Preferred 0x10000000 loaded at
    // 0x00400000 gives delta 0xF0400000, and a word 0x10001234 becomes 0x00401234.
    Relocate(image, image.base - image.pe.image_base);
    // Both steps patch the host copy in view before anything is mapped, so the emulated memory
    // never holds unpatched words.
    Bind(image);
    Check(uc_mem_map(uc_, image.base, image.size, UC_PROT_ALL), ("mapping " + image.pe.name).c_str());
    Write(image.base, image.pe.view.data(), image.size);
    uc_mem_protect(uc_, image.base, image.size, UC_PROT_NONE);
    uc_mem_protect(uc_, image.base, PageAlign(image.pe.headers_size), UC_PROT_READ);
    for (const Section& s : image.pe.sections) {
        uint32_t perms = 0;
        if (s.characteristics & kSectionRead) perms |= UC_PROT_READ;
        if (s.characteristics & kSectionWrite) perms |= UC_PROT_WRITE;
        if (s.characteristics & kSectionExecute) perms |= UC_PROT_EXEC;
        // Sections are rounded up to whole pages; where two share a page, the later section's
        // protection wins.
        uc_mem_protect(uc_, image.base + s.rva, PageAlign(s.extent), perms);
    }
    return image;
}

void Machine::Unload(const Image& image) {
    uc_mem_unmap(uc_, image.base, image.size);
}

void Machine::Relocate(Image& image, uint32_t delta) {
    if (delta == 0) return;
    // An image that must move but has no relocation directory cannot be fixed up, so loading stops
    // here.
    if (!image.pe.has_relocation_directory) throw Fault(image.pe.name + ": no base relocations, so it cannot move");
    std::vector<uint8_t>& view = image.pe.view;
    for (const Relocation& r : image.pe.relocations) {
        // Each relocation adds delta to one 32-bit word. A word that would cross the end of the
        // view is refused before memcpy reads it.
        if (r.rva + 4 > view.size()) throw Fault(image.pe.name + ": relocation at " + Hex8(r.rva) + " is outside the image");
        uint32_t word;
        memcpy(&word, &view[r.rva], 4);
        word += delta;
        memcpy(&view[r.rva], &word, 4);
    }
}

void Machine::Bind(Image& image) {
    for (const Import& imp : image.pe.imports) {
        // Only named imports can be matched to a service, so an import by ordinal is refused.
        if (imp.name.empty())
            throw Fault(image.pe.name + ": import by ordinal " + std::to_string(imp.ordinal) + " from " + imp.module);
        uint32_t address = 0;
        for (uint32_t i = 0; i < kServiceCount; i++)
            if (imp.module == kServices[i].module && imp.name == kServices[i].name) address = kServicesBase + 16 * i;
        if (address == 0)
            throw Fault(image.pe.name + ": import " + imp.module + ":" + imp.name + " is not a service of this machine");
        // Writes the stub's address into the import's slot; at() throws if the slot's RVA lies
        // outside the view.
        memcpy(&image.pe.view.at(imp.slot_rva), &address, 4);
    }
}

// Calls ------------------------------------------------------------------

uint32_t Machine::Call(uint32_t address, const std::vector<uint32_t>& args, const std::string& name,
                       Convention convention) {
    // The return address, the sentinel, then the arguments, as a caller pushes them.
    uint32_t frame[16];
    // frame holds the sentinel plus at most 15 arguments.
    if (args.size() > 15) throw Fault(name + ": too many arguments");
    frame[0] = kSentinel;
    std::copy(args.begin(), args.end(), frame + 1);
    // Leaves 0x100 bytes free at the top of the stack. With 2 arguments, esp is top − 0x100 − 12,
    // the sentinel is at esp and the arguments are at esp+4 and esp+8.
    uint32_t esp = kStackBase + kStackSize - 0x100 - 4 * static_cast<uint32_t>(args.size() + 1);
    Write(esp, frame, 4 * static_cast<uint32_t>(args.size() + 1));
    uint32_t eip = Run(address, esp, name);
    if (exited_) throw Fault(name + ": ended the process");
    if (eip != kSentinel)
        throw Fault(name + ": did not return within " + std::to_string(timeout_us / 1000000) + " s (at " + Hex8(eip) +
                    ")");
    // Returning to the sentinel pops it, so ESP is at least esp+4. A stdcall with 2 arguments ends
    // at esp+12, which gives removed = 8. The int32 cast shows a callee that pushed more than it
    // popped as a negative number.
    uint32_t removed = Reg(uc_, UC_X86_REG_ESP) - (esp + 4);
    uint32_t expected = convention == Convention::Stdcall ? 4 * static_cast<uint32_t>(args.size()) : 0;
    if (removed != expected)
        throw Fault(name + " removed " + std::to_string(static_cast<int32_t>(removed)) +
                    " argument bytes from the stack, not " + std::to_string(expected));
    for (const Saved& s : kCalleeSaved)
        if (Reg(uc_, s.reg) != s.value) throw Fault(name + " changed " + s.name);
    return Reg(uc_, UC_X86_REG_EAX);
}

void Machine::RunToExit(uint32_t address, const std::string& name) {
    // The same layout as Call with no arguments: 0x100 free bytes plus the sentinel's 4.
    uint32_t esp = kStackBase + kStackSize - 0x104;
    PutDword(esp, kSentinel);
    uint32_t eip = Run(address, esp, name);
    if (!exited_) throw Fault(name + ": did not end through ExitProcess (stopped at " + Hex8(eip) + ")");
}

uint32_t Machine::Run(uint32_t address, uint32_t esp, const std::string& name) {
    SetReg(uc_, UC_X86_REG_ESP, esp);
    // EAX is poisoned so a function that returns without setting it gives a recognisable value.
    SetReg(uc_, UC_X86_REG_EAX, 0xEEEEEEEE);
    for (const Saved& s : kCalleeSaved) SetReg(uc_, s.reg, s.value);
    problem_.clear();
    exited_ = false;
    instructions = 0;
    calls_made++;
    // Stops at kSentinel, after timeout_us microseconds or on a hook's uc_emu_stop. A count of 0
    // sets no instruction limit.
    uc_err err = uc_emu_start(uc_, address, kSentinel, timeout_us, 0);
    uint32_t eip = Reg(uc_, UC_X86_REG_EIP);
    // A message a hook has already set is kept over Unicorn's generic error.
    if (err != UC_ERR_OK && problem_.empty())
        problem_ = "the CPU stopped at " + Hex8(eip) + ": " + uc_strerror(err);
    if (!problem_.empty()) throw Fault(name + ": " + problem_);
    return eip;
}

void Machine::CountInstructions(bool on) {
    // count_hook_ is 0 exactly when counting is off, so repeated calls with the same value do
    // nothing.
    if (on == (count_hook_ != 0)) return;
    if (on) {
        Check(uc_hook_add(uc_, &count_hook_, UC_HOOK_CODE, reinterpret_cast<void*>(OnInstruction), this, 1, 0),
              "hooking every instruction");
    } else {
        uc_hook_del(uc_, count_hook_);
        count_hook_ = 0;
    }
}

void Machine::OnInstruction(uc_engine*, uint64_t, uint32_t, void* self) {
    static_cast<Machine*>(self)->instructions++;
}

// The services -------------------------------------------------------------

void Machine::OnService(uc_engine* uc, uint64_t address, uint32_t, void* self) {
    Machine& m = *static_cast<Machine*>(self);
    uint32_t offset = static_cast<uint32_t>(address) - kServicesBase;
    // Only the first byte of each 16-byte slot is a service entry. After ExitProcess, the stub's
    // loop keeps hitting its own entry, and exited_ keeps it from being served again.
    if (offset % 16 != 0 || m.exited_) return;
    auto service = static_cast<Service>(offset / 16);
    uint32_t args[4] = {};
    uint32_t esp = Reg(uc, UC_X86_REG_ESP);
    try {
        // [esp] holds the return address, so the arguments start at esp+4; args has room for the 4
        // arguments that MessageBoxA uses.
        m.Read(esp + 4, args, 4 * kServices[offset / 16].arguments);
        uint32_t result = m.Serve(service, args);
        SetReg(uc, UC_X86_REG_EAX, result);
    } catch (const Fault& e) {
        m.problem_ = std::string(ServiceName(service)) + ": " + e.what();
        uc_emu_stop(uc);
        return;
    }
    if (service == Service::ExitProcess) {
        m.exited_ = true;
        uc_emu_stop(uc);
    }
}

uint32_t Machine::Serve(Service s, const uint32_t* args) {
    // A Fault thrown before the push_back leaves the call unrecorded; every call that completes is
    // recorded, even one that returns 0.
    ServiceCall call{s, {args[0], args[1], args[2], args[3]}, {}, {}, true, true};
    uint32_t result = 0;
    switch (s) {
        case Service::WinExec: {
            call.text = Text(args[0], kTextLimit, &call.text_ended);
            if (!call.text_ended) throw Fault("the command line at " + Hex8(args[0]) + " has no end in mapped memory");
            // Takes the first word, lowercased: "NOTEPAD.EXE a.txt" gives "notepad.exe".
            // nothing_found treats every program as missing.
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
            // Queued answers are used up one per box, front first; with none left, the box returns
            // 0.
            if (!answers.empty()) {
                result = answers.front();
                answers.erase(answers.begin());
            }
            break;
        case Service::InvalidateRect:
            result = 1;
            break;
    }
    calls.push_back(std::move(call));
    return result;
}

uint32_t Machine::Allocate(uint32_t, uint32_t size) {
    // fail_next_alloc fails a single allocation and is then cleared. Requests above 16 MiB always
    // fail.
    bool fail = fail_alloc || fail_next_alloc || size > 0x1000000;
    fail_next_alloc = false;
    if (fail) return 0;
    size_t slot = blocks.size();
    // ReleaseBlocks keeps mapped_, so the nth allocation of a later run reuses the nth mapping,
    // and the same address, when its size is unchanged.
    bool fresh = slot == mapped_.size() || mapped_[slot].size != size;
    if (fresh) {
        // A block of another size: this slot and every later one are mapped anew.
        for (size_t k = slot; k < mapped_.size(); k++) {
            // Each mapping begins one guard page below the page that holds the block's address.
            uint32_t start = (mapped_[k].address & ~(kPage - 1)) - kPage;
            uc_mem_unmap(uc_, start, mapped_[k].address + PageAlign(mapped_[k].size) - start);
        }
        mapped_.resize(slot);
        if (slot == 0) heap_top_ = kHeapBase;
        uint32_t length = kPage + PageAlign(size);
        if (heap_top_ + length > kHeapBase + kHeapSize) return 0;
        Check(uc_mem_map(uc_, heap_top_, length, UC_PROT_READ | UC_PROT_WRITE), "mapping a block");
        // The block ends its mapping aligned to 8. For size 10, Align8 gives 16, so 6 guard bytes
        // follow the block before the unmapped page.
        Block b{heap_top_ + length - Align8(size), size};
        std::vector<uint8_t> guards(length, kGuardByte);
        Write(heap_top_, guards.data(), length);
        mapped_.push_back(b);
        // Leaving a page unmapped means running past a block's mapping faults instead of reaching
        // the next block.
        heap_top_ += length + kPage;  // an unmapped page between blocks
    }
    const Block& b = mapped_[slot];
    blocks.push_back(b);
    if (on_block) {
        on_block(slot, b, fresh);
    } else {
        // Without on_block, each handed-out block is filled with kBlockMarker, even a reused one.
        std::vector<uint8_t> marker(size, kBlockMarker);
        Write(b.address, marker.data(), size);
    }
    return b.address;
}

void Machine::ReleaseBlocks() {
    blocks.clear();
}

// Checks blocks in order, below before above, and returns a message for the first byte that is not
// kGuardByte, or an empty string when every guard holds.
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
    if (on == (heap_hook_ != 0)) return;
    if (on) {
        Check(uc_hook_add(uc_, &heap_hook_, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(OnHeapAccess),
                          this, kHeapBase, kHeapBase + kHeapSize - 1),
              "hooking the heap");
    } else {
        uc_hook_del(uc_, heap_hook_);
        heap_hook_ = 0;
    }
    // Both switching on and switching off reset the window to empty, so every heap access faults
    // until Open is called.
    open_from_ = open_to_ = 0;
}

void Machine::Open(uint32_t from, uint32_t to) {
    open_from_ = from;
    open_to_ = to;
}

void Machine::OnHeapAccess(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
    Machine& m = *static_cast<Machine*>(self);
    // The window is half-open: after Open(0x1000, 0x1010), a 4-byte read at 0x100C passes and one
    // at 0x100E is caught.
    if (address >= m.open_from_ && address + size <= m.open_to_) return;
    // Only the first bad access is described.
    if (!m.problem_.empty()) return;
    std::string where = "outside the blocks";
    // When the access touches several blocks, the last matching block gives the description.
    for (const Block& b : m.blocks)
        if (address + size > (b.address & ~(kPage - 1)) - kPage && address < b.address + PageAlign(b.size)) {
            long long offset = static_cast<long long>(address) - b.address;
            where = "at offset " + std::to_string(offset) + " of the block at " + Hex8(b.address);
        }
    char open[64];
    if (m.open_from_ < m.open_to_)
        snprintf(open, sizeof open, "[%#x, %#x)", m.open_from_, m.open_to_);
    else
        snprintf(open, sizeof open, "nothing");
    m.problem_ = std::string(AccessName(type)) + " of " + std::to_string(size) + " bytes " + where + " (" +
                 Hex8(static_cast<uint32_t>(address)) + ", code at " + Hex8(Reg(uc, UC_X86_REG_EIP)) +
                 "), where the step may reach " + open;
    uc_emu_stop(uc);
}

bool Machine::OnBadAccess(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
    Machine& m = *static_cast<Machine*>(self);
    if (m.problem_.empty())
        m.problem_ = std::string(AccessName(type)) + " at " + Hex8(static_cast<uint32_t>(address)) + " (" +
                     std::to_string(size) + " bytes, code at " + Hex8(Reg(uc, UC_X86_REG_EIP)) + ")";
    // Returning false tells Unicorn the access was not handled, so the run stops with an error and
    // Run reports problem_.
    return false;
}

}  // namespace emu
