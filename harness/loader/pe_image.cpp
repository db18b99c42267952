/*
 * Parses a PE32 i386 file into a PeImage. ParsePe checks the headers and builds view the way the
 * loader would map the file: the headers, then each section's raw bytes at its rva, with
 * everything else zero. It then reads the relocation, import and export directories from that
 * view. The readers index view by rva, so the sections must be copied in first. FileOffset maps an
 * rva back to the file through the section headers already pushed. Every failed check throws
 * Fault, and ParsePe makes sure the text starts with the file's name.
 */
#include "pe_image.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace emu {

namespace {

// Formats with a 0x prefix for fault texts, although under %#x zero prints as plain 0.
std::string Hex(uint32_t v) {
    char s[16];
    snprintf(s, sizeof s, "%#x", v);
    return s;
}

// Little-endian: the bytes 0x34 0x12 give 0x1234. A read past the buffer throws Fault, which is
// how a truncated file is reported.
uint16_t Word(const std::vector<uint8_t>& b, uint32_t at) {
    if (at + 2 > b.size()) throw Fault("truncated at offset " + Hex(at));
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Built from two bounds-checked Word reads, low word first.
uint32_t Dword(const std::vector<uint8_t>& b, uint32_t at) {
    return Word(b, at) | static_cast<uint32_t>(Word(b, at + 2)) << 16;
}

// Reads a zero-terminated name; a name with no terminator before the buffer ends throws instead of
// returning.
std::string Chars(const std::vector<uint8_t>& b, uint32_t at) {
    std::string s;
    while (at < b.size() && b[at] != 0) s += static_cast<char>(b[at++]);
    if (at >= b.size()) throw Fault("a name runs past the image");
    return s;
}

// Each base relocation block has a page rva and a block size that includes its 8-byte header, then
// 16-bit entries: the top 4 bits are the type and the low 12 the offset within the page. For
// example, entry 0x3A10 in the block for page 0x2000 is type 3 at rva 0x2A10.
void ReadRelocations(PeImage& pe, uint32_t rva, uint32_t size) {
    pe.has_relocation_directory = size != 0;
    for (uint32_t at = rva; at < rva + size;) {
        uint32_t page = Dword(pe.view, at);
        uint32_t block = Dword(pe.view, at + 4);
        // A size of 0 would never advance at, and any size below 8 cannot hold the header.
        if (block < 8) throw Fault(pe.name + ": relocation block at " + Hex(at) + " has size " + std::to_string(block));
        for (uint32_t k = 8; k + 2 <= block; k += 2) {
            uint16_t entry = Word(pe.view, at + k);
            uint32_t kind = entry >> 12;
            uint32_t target = page + (entry & 0xFFF);
            if (kind == 0) continue;  // padding
            if (kind != 3)
                throw Fault(pe.name + ": relocation of type " + std::to_string(kind) + " at " + Hex(target));
            // Records the file offset of the 16-bit entry itself along with the rva of the word it
            // adjusts.
            pe.relocations.push_back({target, FileOffset(pe, at + k)});
        }
        at += block;
    }
}

// Import descriptors are 20 bytes each; the list ends at the first one whose name rva and slot rva
// are both 0.
void ReadImports(PeImage& pe, uint32_t rva, uint32_t size) {
    if (size == 0) return;
    for (uint32_t at = rva;; at += 20) {
        uint32_t lookup = Dword(pe.view, at);
        uint32_t name = Dword(pe.view, at + 12);
        uint32_t slots = Dword(pe.view, at + 16);
        if (name == 0 && slots == 0) break;
        std::string module = Chars(pe.view, name);
        // Upper-cased byte by byte; the unsigned char cast keeps toupper defined for bytes above
        // 127.
        for (char& c : module) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // When the lookup table rva is 0, the entries are read from the slot table itself; entry k
        // always pairs with slot slots + k.
        uint32_t table = lookup != 0 ? lookup : slots;
        for (uint32_t k = 0;; k += 4) {
            uint32_t entry = Dword(pe.view, table + k);
            if (entry == 0) break;
            Import imp{module, "", 0, slots + k, FileOffset(pe, table + k), FileOffset(pe, slots + k)};
            // With the high bit set, the low 16 bits are an ordinal; otherwise the entry is the
            // rva of a hint/name record, whose name follows its 2-byte hint.
            if (entry & 0x80000000)
                imp.ordinal = entry & 0xFFFF;
            else
                imp.name = Chars(pe.view, entry + 2);
            pe.imports.push_back(imp);
        }
    }
}

void ReadExports(PeImage& pe, uint32_t rva, uint32_t size) {
    if (size == 0) return;
    // The directory holds the ordinal base at +16, the function and name counts at +20 and +24,
    // and the three table rvas at +28, +32 and +36.
    pe.export_ordinal_base = Dword(pe.view, rva + 16);
    uint32_t functions = Dword(pe.view, rva + 20);
    uint32_t names = Dword(pe.view, rva + 24);
    uint32_t function_table = Dword(pe.view, rva + 28);
    uint32_t name_table = Dword(pe.view, rva + 32);
    uint32_t ordinal_table = Dword(pe.view, rva + 36);
    for (uint32_t i = 0; i < functions; i++) pe.export_functions.push_back(Dword(pe.view, function_table + 4 * i));
    for (uint32_t i = 0; i < names; i++) {
        // Each name's ordinal-table entry indexes export_functions directly, without the base. A
        // repeated name keeps the later rva.
        uint16_t index = Word(pe.view, ordinal_table + 2 * i);
        if (index >= functions) throw Fault(pe.name + ": export name " + std::to_string(i) + " has no function");
        pe.export_names[Chars(pe.view, Dword(pe.view, name_table + 4 * i))] = pe.export_functions[index];
    }
}

}  // namespace

uint32_t FileOffset(const PeImage& pe, uint32_t rva) {
    // An rva below headers_size is its own file offset. Otherwise the first section whose raw data
    // covers the rva wins: rva 0x1010 in a section at 0x1000 with raw offset 0x400 gives 0x410.
    if (rva < pe.headers_size) return rva;
    for (const Section& s : pe.sections) {
        uint32_t raw_offset = Dword(pe.file, s.header_offset + 20);
        uint32_t raw_size = Dword(pe.file, s.header_offset + 16);
        if (rva >= s.rva && rva < s.rva + raw_size) return raw_offset + (rva - s.rva);
    }
    throw Fault(pe.name + ": rva " + Hex(rva) + " has no place in the file");
}

PeImage ParsePe(std::vector<uint8_t> file, const std::string& name) {
    PeImage pe;
    pe.name = name;
    pe.file = std::move(file);
    const std::vector<uint8_t>& f = pe.file;
    try {
        if (f.size() < 64 || f[0] != 'M' || f[1] != 'Z') throw Fault("no MZ header");
        uint32_t nt = Dword(f, 0x3C);
        if (Dword(f, nt) != 0x4550) throw Fault("no PE signature");
        pe.file_header_offset = nt + 4;
        uint16_t machine = Word(f, nt + 4);
        uint16_t sections = Word(f, nt + 6);
        uint16_t optional_size = Word(f, nt + 20);
        uint32_t opt = nt + 24;
        uint16_t magic = Word(f, opt);
        if (machine != 0x14C || magic != 0x10B) {
            char s[96];
            snprintf(s, sizeof s, "not PE32 for i386 (machine %#06x, optional header %#05x)", machine, magic);
            throw Fault(s);
        }
        pe.entry_rva = Dword(f, opt + 16);
        pe.image_base = Dword(f, opt + 28);
        uint32_t image_size = Dword(f, opt + 56);
        pe.headers_size = Dword(f, opt + 60);
        uint32_t directories = Dword(f, opt + 92);
        // Data directory k is an 8-byte rva/size pair at opt + 96 + 8k. Entries at or past the
        // declared count read as 0, 0, which each reader treats as absent.
        auto directory = [&](uint32_t k, uint32_t* size) {
            *size = k < directories ? Dword(f, opt + 96 + 8 * k + 4) : 0;
            return k < directories ? Dword(f, opt + 96 + 8 * k) : 0;
        };

        // view starts zero-filled, so the bytes past each section's raw data read as zero.
        pe.view.assign(PageAlign(image_size), 0);
        // Headers are copied up to a page boundary, but never more than the file holds or view can
        // take.
        uint32_t headers = std::min<uint32_t>(PageAlign(pe.headers_size), static_cast<uint32_t>(f.size()));
        memcpy(pe.view.data(), f.data(), std::min<size_t>(headers, pe.view.size()));
        for (uint32_t k = 0; k < sections; k++) {
            // Section headers follow the optional header, 40 bytes each.
            uint32_t at = opt + optional_size + 40 * k;
            Section s;
            const char* raw = reinterpret_cast<const char*>(&f.at(at));
            s.name.assign(raw, strnlen(raw, 8));
            uint32_t virtual_size = Dword(f, at + 8);
            s.rva = Dword(f, at + 12);
            uint32_t raw_size = Dword(f, at + 16);
            uint32_t raw_offset = Dword(f, at + 20);
            s.characteristics = Dword(f, at + 36);
            s.header_offset = at;
            s.extent = virtual_size != 0 ? virtual_size : raw_size;
            // The 64-bit sums keep a large rva or offset from wrapping around these checks.
            if (uint64_t{s.rva} + s.extent > image_size) throw Fault("section " + s.name + " lies outside the image");
            uint32_t copied = std::min(s.extent, raw_size);
            if (uint64_t{raw_offset} + copied > f.size()) throw Fault("section " + s.name + " runs past the file");
            memcpy(pe.view.data() + s.rva, f.data() + raw_offset, copied);
            pe.sections.push_back(s);
        }
        uint32_t size;
        // Relocations (directory 5), then imports (1), then exports (0), all read from the filled
        // view after every section is copied.
        uint32_t rva = directory(5, &size);
        ReadRelocations(pe, rva, size);
        rva = directory(1, &size);
        ReadImports(pe, rva, size);
        rva = directory(0, &size);
        ReadExports(pe, rva, size);
    } catch (const Fault& e) {
        std::string what = e.what();
        // Faults from the readers already begin with the name and pass through unchanged; all
        // others get it prefixed.
        if (what.rfind(name + ":", 0) == 0) throw;
        throw Fault(name + ": " + what);
    }
    return pe;
}

PeImage ReadPe(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // With no '/', find_last_of gives npos, and npos + 1 is 0, so the whole path becomes the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (!in) throw Fault(name + ": cannot be read");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParsePe(std::move(bytes), name);
}

}  // namespace emu
