// A PE32 file for i386 laid out as the system's loader maps it: the headers
// and each section at its address, with what loading needs read from that
// view (sections, base relocations, imports, exports).
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace emu {

// A check failed; the text says how.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Section {
    std::string name;
    uint32_t rva;
    uint32_t extent;  // bytes mapped: the virtual size, or the raw size when that is 0
    uint32_t characteristics;
    uint32_t header_offset;  // of its section header in the file
};

enum : uint32_t {
    kSectionExecute = 0x20000000,
    kSectionRead = 0x40000000,
    kSectionWrite = 0x80000000,
};

struct Import {
    std::string module;  // as the file names it, upper case
    std::string name;    // empty when imported by ordinal
    uint32_t ordinal;    // when imported by ordinal
    uint32_t slot_rva;   // its address slot
    uint32_t lookup_offset;  // file offset of its lookup entry
    uint32_t slot_offset;    // file offset of its address slot
};

struct Relocation {
    uint32_t rva;          // of the 32-bit word it adjusts (HIGHLOW)
    uint32_t file_offset;  // of its 16-bit entry
};

struct PeImage {
    std::string name;  // the file's name, without its folder
    std::vector<uint8_t> file;
    std::vector<uint8_t> view;  // SizeOfImage bytes, rounded up to whole pages
    uint32_t image_base = 0;
    uint32_t entry_rva = 0;
    uint32_t headers_size = 0;
    uint32_t file_header_offset = 0;
    std::vector<Section> sections;
    std::vector<Relocation> relocations;  // HIGHLOW entries only; padding skipped
    bool has_relocation_directory = false;
    std::vector<Import> imports;
    uint32_t export_ordinal_base = 0;
    std::vector<uint32_t> export_functions;       // rva by ordinal - base
    std::map<std::string, uint32_t> export_names;  // name -> rva
};

constexpr uint32_t kPage = 0x1000;
inline uint32_t PageAlign(uint32_t n) {
    return (n + kPage - 1) & ~(kPage - 1);
}

// Reads and lays out the file's bytes; `name` is how faults name it.
PeImage ParsePe(std::vector<uint8_t> file, const std::string& name);
PeImage ReadPe(const std::string& path);

// The file offset of an rva, inside a section's raw data or the headers.
uint32_t FileOffset(const PeImage& pe, uint32_t rva);

}  // namespace emu
