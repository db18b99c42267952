// Writes a copy of a built PE file with one fault in it, for the tests that
// prove the emulated runs catch such a fault.
//
// usage: break_pe IN OUT FAULT ARGS...
//   ret EXPORT FROM TO    the export's first `ret FROM` (stdcall's argument
//                         bytes) becomes `ret TO`
//   imm32 EXPORT OLD NEW  the first 32-bit value OLD in the export's code
//                         becomes NEW (a limit moved, say); with EXPORT *,
//                         every one in the executable sections
//   reloc INDEX           the base relocation entry INDEX (from 0; negative
//                         counts from the end) cleared to padding
//   replace OLD NEW       the one occurrence of the text OLD becomes NEW, of
//                         the same length (\xHH for a byte)
//   import-ordinal NAME   the import NAME taken by ordinal 1 instead
//   read-only SECTION     the section no longer writable
//   machine               the file marked for x86-64
// Fails, writing nothing, when the file does not hold what is to be changed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pe_image.h"

namespace {

constexpr size_t kCodeReach = 256;  // how far into an export its code is searched

[[noreturn]] void Die(const std::string& why) {
    fprintf(stderr, "break_pe: %s\n", why.c_str());
    exit(1);
}

uint32_t Number(const char* text) {
    char* end;
    unsigned long v = strtoul(text, &end, 0);
    if (*end != 0) Die(std::string("not a number: ") + text);
    return static_cast<uint32_t>(v);
}

std::vector<uint8_t> Bytes(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(static_cast<uint8_t>(text[i]));
        }
    }
    return out;
}

void Put(std::vector<uint8_t>& data, size_t at, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), data.begin() + at);
}

std::vector<uint8_t> Le(uint32_t v, int size) {
    std::vector<uint8_t> out;
    for (int i = 0; i < size; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

// The file offset of the first `pattern` within kCodeReach bytes of the
// export's code.
size_t InExport(const emu::PeImage& pe, const std::string& name, const std::vector<uint8_t>& pattern,
                const std::string& what) {
    auto it = pe.export_names.find(name);
    if (it == pe.export_names.end()) Die("no export " + name);
    size_t start = emu::FileOffset(pe, it->second);
    auto end = pe.file.begin() + std::min(start + kCodeReach, pe.file.size());
    auto at = std::search(pe.file.begin() + start, end, pattern.begin(), pattern.end());
    if (at == end) Die(name + " has no " + what + " within " + std::to_string(kCodeReach) + " bytes");
    return at - pe.file.begin();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) Die("usage: break_pe IN OUT FAULT ARGS...");
    std::string source = argv[1], target = argv[2], fault = argv[3];
    std::vector<std::string> args(argv + 4, argv + argc);
    auto need = [&](size_t n) {
        if (args.size() != n) Die(fault + " takes " + std::to_string(n) + " arguments");
    };
    emu::PeImage pe;
    try {
        pe = emu::ReadPe(source);
    } catch (const emu::Fault& e) {
        Die(e.what());
    }
    std::vector<uint8_t> data = pe.file;
    try {
        if (fault == "ret") {
            need(3);
            std::vector<uint8_t> ret{0xC2};
            for (uint8_t b : Le(Number(args[1].c_str()), 2)) ret.push_back(b);
            size_t at = InExport(pe, args[0], ret, "ret " + args[1]);
            Put(data, at + 1, Le(Number(args[2].c_str()), 2));
        } else if (fault == "imm32") {
            need(3);
            std::vector<uint8_t> old = Le(Number(args[1].c_str()), 4), now = Le(Number(args[2].c_str()), 4);
            if (args[0] != "*") {
                Put(data, InExport(pe, args[0], old, "value " + args[1]), now);
            } else {
                size_t changed = 0;
                for (const emu::Section& s : pe.sections) {
                    if (!(s.characteristics & emu::kSectionExecute)) continue;
                    auto begin = data.begin() + emu::FileOffset(pe, s.rva);
                    auto end = begin + std::min<size_t>(s.extent, data.end() - begin);
                    for (auto at = std::search(begin, end, old.begin(), old.end()); at != end;
                         at = std::search(at + 4, end, old.begin(), old.end())) {
                        std::copy(now.begin(), now.end(), at);
                        changed++;
                    }
                }
                if (changed == 0) Die("no value " + args[1] + " in the code");
            }
        } else if (fault == "reloc") {
            need(1);
            long index = std::stol(args[0]);
            long count = static_cast<long>(pe.relocations.size());
            if (index < 0) index += count;
            if (index < 0 || index >= count) Die("no relocation entry " + args[0]);
            Put(data, pe.relocations[index].file_offset, {0, 0});
        } else if (fault == "replace") {
            need(2);
            std::vector<uint8_t> old = Bytes(args[0]), now = Bytes(args[1]);
            auto first = std::search(data.begin(), data.end(), old.begin(), old.end());
            bool once = first != data.end() && std::search(first + 1, data.end(), old.begin(), old.end()) == data.end();
            if (old.size() != now.size() || !once)
                Die("'" + args[0] + "' is not in the file exactly once, or '" + args[1] + "' differs in length");
            Put(data, first - data.begin(), now);
        } else if (fault == "import-ordinal") {
            need(1);
            auto imp = std::find_if(pe.imports.begin(), pe.imports.end(),
                                    [&](const emu::Import& i) { return i.name == args[0]; });
            if (imp == pe.imports.end()) Die("no import " + args[0]);
            Put(data, imp->lookup_offset, Le(0x80000001, 4));
            Put(data, imp->slot_offset, Le(0x80000001, 4));
        } else if (fault == "read-only") {
            need(1);
            auto s = std::find_if(pe.sections.begin(), pe.sections.end(),
                                  [&](const emu::Section& x) { return x.name == args[0]; });
            if (s == pe.sections.end()) Die("no section " + args[0]);
            Put(data, s->header_offset + 36, Le(s->characteristics & ~emu::kSectionWrite, 4));
        } else if (fault == "machine") {
            need(0);
            Put(data, pe.file_header_offset, Le(0x8664, 2));
        } else {
            Die("unknown fault " + fault);
        }
    } catch (const emu::Fault& e) {
        Die(e.what());
    }
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) Die("cannot write " + target);
    return 0;
}
