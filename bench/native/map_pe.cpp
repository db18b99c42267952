#include "map_pe.h"

#include <sys/mman.h>

#include <cstring>

// Relocate and BindImports store addresses as 4-byte words, which is only exact when pointers are
// 32 bits.
static_assert(sizeof(void*) == 4, "the shipped files run in a 32-bit address space");

void* MappedPe::Export(const std::string& name) const {
    auto it = pe.export_names.find(name);
    if (it == pe.export_names.end()) throw emu::Fault(pe.name + " exports no " + name);
    return base + it->second;
}

namespace {

int Protection(uint32_t characteristics) {
    int prot = 0;
    if (characteristics & emu::kSectionRead) prot |= PROT_READ;
    if (characteristics & emu::kSectionWrite) prot |= PROT_WRITE;
    // Execute always implies read.
    if (characteristics & emu::kSectionExecute) prot |= PROT_EXEC | PROT_READ;
    return prot;
}

void Relocate(const MappedPe& m) {
    // Unsigned 32-bit arithmetic wraps, so a base below image_base also works: base 0x20000000
    // with image_base 0x10000000 gives delta 0x10000000, turning 0x10001234 into 0x20001234.
    uint32_t delta = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m.base)) - m.pe.image_base;
    if (delta == 0) return;
    if (!m.pe.has_relocation_directory)
        throw emu::Fault(m.pe.name + " has no relocations and its preferred base is taken");
    for (const emu::Relocation& r : m.pe.relocations) {
        uint32_t word;
        memcpy(&word, m.base + r.rva, 4);
        word += delta;
        memcpy(m.base + r.rva, &word, 4);
    }
}

void BindImports(const MappedPe& m, const StandIns& stand_ins) {
    for (const emu::Import& imp : m.pe.imports) {
        auto it = stand_ins.find(imp.name);
        // Imports by ordinal only have an empty name and are refused.
        if (imp.name.empty() || it == stand_ins.end())
            throw emu::Fault(m.pe.name + " imports " + imp.module + "!" +
                             (imp.name.empty() ? "#" + std::to_string(imp.ordinal) : imp.name) +
                             ", which this program does not provide");
        uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(it->second));
        memcpy(m.base + imp.slot_rva, &address, 4);
    }
}

}  // namespace

MappedPe MapPe(const std::string& path, const StandIns& stand_ins) {
    MappedPe m{emu::ReadPe(path), nullptr};
    size_t size = m.pe.view.size();
    // The address is only a hint without MAP_FIXED, so the image may land elsewhere and need
    // relocating.
    void* at = mmap(reinterpret_cast<void*>(static_cast<uintptr_t>(m.pe.image_base)), size,
                    PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) throw emu::Fault(m.pe.name + ": no room to map it");
    m.base = static_cast<uint8_t*>(at);
    memcpy(m.base, m.pe.view.data(), size);
    Relocate(m);
    BindImports(m, stand_ins);
    if (mprotect(m.base, emu::PageAlign(m.pe.headers_size), PROT_READ) != 0)
        throw emu::Fault(m.pe.name + ": its headers cannot be protected");
    for (const emu::Section& s : m.pe.sections)
        if (s.extent != 0 && mprotect(m.base + s.rva, emu::PageAlign(s.extent), Protection(s.characteristics)) != 0)
            throw emu::Fault(m.pe.name + ": section " + s.name + " cannot be protected");
    using Entry = int32_t __attribute__((stdcall)) (*)(void*, uint32_t, void*);
    Entry entry = reinterpret_cast<Entry>(m.base + m.pe.entry_rva);
    // An entry_rva of 0 means there is no entry point; a return of 0 from it is a refusal.
    if (m.pe.entry_rva != 0 && entry(m.base, 1, nullptr) == 0)  // DLL_PROCESS_ATTACH
        throw emu::Fault(m.pe.name + ": its entry point refused to load");
    return m;
}
