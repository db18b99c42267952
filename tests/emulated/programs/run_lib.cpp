// Runs the shipped lib.dll on the emulated CPU: loaded as the system loads
// it, every export bound by name and by ordinal, its entry point called with
// each reason code, then the library unbound, after a failed allocation,
// lib's table of output cases and a rebinding. Everything runs twice: at the
// preferred base, and relocated with the first image gone.
//
// usage: run_lib LIB.DLL CASES   (tests/lib/cases.txt; the exports are
// lib_contract.h's)
// Prints one FAIL: line a fault; exits 1 when there was any.
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"
#include "lib_contract.h"
#include "machine.h"
#include "two_bases.h"

namespace {

using emu::Fault;
using emu::Hex8;

constexpr uint32_t kByteMode = 0xFFFFFFFF;
constexpr uint32_t kWindow = 0x5150;
constexpr uint32_t kDesc = emu::kDataBase + 0x100;  // the caller's OutDesc: data, length, mode
constexpr uint32_t kOtherDesc = emu::kDataBase + 0x200;
constexpr uint32_t kBehindDesc = 0xCAFEF00D;  // the word after a descriptor, which lib must never write
constexpr uint32_t kTextEnd = emu::kDataBase + emu::kDataSize;  // texts end on the last mapped byte

struct ExportRow {
    uint32_t ordinal;
    uint32_t argument_bytes;
};
using ExportTable = std::map<std::string, ExportRow>;

ExportTable Exports() {
    ExportTable table;
    for (const libcontract::Export& e : libcontract::kExports) table[e.name] = {e.ordinal, e.argumentBytes};
    return table;
}

// Every export that takes an output value and gives it back.
std::vector<std::string> OutputExports() {
    std::vector<std::string> names;
    for (const libcontract::Export& e : libcontract::kExports)
        if (e.output) names.push_back(e.name);
    return names;
}

std::string Names(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return "[" + out + "]";
}

using Desc = std::array<uint32_t, 3>;

std::string Show(const Desc& d) {
    return "(" + Hex8(d[0]) + ", " + std::to_string(d[1]) + ", " + Hex8(d[2]) + ")";
}

struct Lib {
    emu::Machine& m;
    const ExportTable& table;
    uint32_t block_size;
    emu::Image image;
    std::map<std::string, uint32_t> exports;

    Lib(emu::Machine& machine, const std::string& path, uint32_t base, const ExportTable& t, uint32_t size)
        : m(machine), table(t), block_size(size), image(machine.Load(path, base)) {
        BindExports();
    }

    // Every export by name and by ordinal, from the loaded export directory;
    // both must give one address.
    void BindExports() {
        std::set<std::string> got, want;
        for (const auto& [name, rva] : image.pe.export_names) {
            exports[name] = image.base + rva;
            got.insert(name);
        }
        for (const auto& row : table) want.insert(row.first);
        if (got != want) throw Fault("exports " + Names(got) + ", expected " + Names(want));
        for (const auto& [name, row] : table) {
            uint32_t by_ordinal = image.ExportByOrdinal(row.ordinal);
            if (by_ordinal == 0)
                throw Fault("ordinal " + std::to_string(row.ordinal) + " of " + name + " is not in the export table");
            if (by_ordinal != exports[name])
                throw Fault(name + " by ordinal " + std::to_string(row.ordinal) + " is " + Hex8(by_ordinal) +
                            ", by name " + Hex8(exports[name]));
        }
        if (image.entry != exports["LibMain"])
            throw Fault("entry point " + Hex8(image.entry) + " is not LibMain (" + Hex8(exports["LibMain"]) + ")");
    }

    // The export with its arguments, which the machine holds it to remove
    // from the stack: as many as the table's argument bytes say.
    uint32_t Call(const std::string& name, std::initializer_list<uint32_t> args) {
        if (4 * args.size() != table.at(name).argument_bytes)
            throw Fault(name + " takes " + std::to_string(table.at(name).argument_bytes) + " argument bytes, not " +
                        std::to_string(4 * args.size()));
        return m.Call(exports.at(name), args, name.c_str());
    }

    // An output export, which must give its value back.
    void Output(const std::string& name, uint32_t value, const std::string& text = "") {
        uint32_t result;
        if (name == "Say") {
            uint32_t address = kTextEnd - static_cast<uint32_t>(text.size()) - 1;
            m.Write(address, text.c_str(), static_cast<uint32_t>(text.size()) + 1);
            result = Call("Say", {value, address});
        } else {
            result = Call(name, {value});
        }
        if (result != value) throw Fault(name + "(" + Hex8(value) + ") gave back " + Hex8(result));
    }

    // The writable sections, where the library keeps its state.
    std::vector<uint8_t> ModuleData() {
        std::vector<uint8_t> out;
        for (const emu::Section& s : image.pe.sections)
            if (s.characteristics & emu::kSectionWrite) {
                std::vector<uint8_t> part = m.Read(image.base + s.rva, s.extent);
                out.insert(out.end(), part.begin(), part.end());
            }
        return out;
    }

    Desc Get(uint32_t at = kDesc) { return {m.Dword(at), m.Dword(at + 4), m.Dword(at + 8)}; }
    void Set(uint32_t data, uint32_t length, uint32_t mode, uint32_t at = kDesc) {
        m.PutDword(at, data);
        m.PutDword(at + 4, length);
        m.PutDword(at + 8, mode);
    }

    void ExpectCalls(const std::vector<std::string>& expected, const std::string& what) {
        std::vector<std::string> got;
        for (const emu::ServiceCall& c : m.calls) got.push_back(emu::Describe(c));
        if (got == expected) return;
        auto list = [](const std::vector<std::string>& calls) {
            std::string out;
            for (const std::string& c : calls) out += (out.empty() ? "" : ", ") + c;
            return "[" + out + "]";
        };
        throw Fault(what + ": platform calls " + list(got) + ", expected " + list(expected));
    }

    std::string Alloc() { return "GlobalAlloc(0x0, " + Hex(block_size) + ")"; }
    static std::string Hex(uint32_t v) {
        char s[16];
        snprintf(s, sizeof s, "%#x", v);
        return v == 0 ? "0x0" : s;
    }

    // OutInit with a fresh descriptor: one block of LIB_BLOCK_SIZE bytes, data
    // and length set, the mode left alone. Gives the block.
    uint32_t Bind(uint32_t window = kWindow, uint32_t at = kDesc, uint32_t mode = 0x12345678) {
        m.calls.clear();
        Set(0xDDDDDDDD, 777, mode, at);
        m.PutDword(at + 12, kBehindDesc);
        if (Call("OutInit", {window, at}) != 0) throw Fault("OutInit did not give 0");
        ExpectCalls({Alloc()}, "OutInit");
        uint32_t block = m.blocks.empty() ? 0 : m.blocks.back().address;
        if (Get(at) != Desc{block, 0, mode})
            throw Fault("OutInit left the descriptor " + Show(Get(at)) + ", expected " + Show({block, 0, mode}));
        m.calls.clear();
        return block;
    }
};

// LibMain as the loader calls it, then Wep and DllTest: each answers and
// changes nothing. The library is taken to be loaded at run time and to stay
// until the process ends, so the reserved pointer is null but at the detach
// of a process that ends.
void EntryPoints(Lib& lib, uint32_t reason) {
    std::vector<uint8_t> before = lib.ModuleData();
    lib.m.calls.clear();
    uint32_t reserved = reason == 0 ? 1 : 0;
    if (lib.Call("LibMain", {lib.image.base, reason, reserved}) != 1)
        throw Fault("LibMain with reason " + std::to_string(reason) + " did not give 1");
    for (uint32_t v : {0u, 1u, 0xFFFFFFFFu})
        if (lib.Call("Wep", {v}) != 1) throw Fault("Wep(" + Hex8(v) + ") did not give 1");
    uint32_t answer = lib.Call("DllTest", {});
    if (answer != 12345678) throw Fault("DllTest gave " + std::to_string(answer) + ", not 12345678");
    lib.ExpectCalls({}, "entry points, reason " + std::to_string(reason));
    if (lib.ModuleData() != before)
        throw Fault("LibMain with reason " + std::to_string(reason) + " changed the module's data");
}

// Before any OutInit, then after one whose allocation failed: nothing is
// written, no service is called, every export gives its value back.
void Unbound(Lib& lib) {
    std::vector<uint8_t> before = lib.ModuleData();
    for (uint32_t v : {0u, 0x1E41u, 0xFFFFFFFFu})
        for (const std::string& name : OutputExports()) lib.Output(name, v, "Hi");
    lib.ExpectCalls({}, "output before OutInit");
    if (lib.ModuleData() != before) throw Fault("output before OutInit changed the module's data");

    lib.m.fail_alloc = true;
    lib.Set(0x1234, 99, kByteMode);
    uint32_t got = lib.Call("OutInit", {kWindow, kDesc});
    lib.m.fail_alloc = false;
    if (got != 0) throw Fault("OutInit did not give 0 when its allocation failed");
    lib.ExpectCalls({lib.Alloc()}, "OutInit with a failed allocation");
    if (lib.Get() != Desc{0, 0, kByteMode})
        throw Fault("OutInit with a failed allocation left the descriptor " + Show(lib.Get()));
    lib.m.calls.clear();
    for (uint32_t mode : {kByteMode, 0u}) {
        lib.Set(0, 5, mode);
        for (uint32_t v : {0u, 0x1E41u, 0xFFFFFFFFu})
            for (const std::string& name : OutputExports()) lib.Output(name, v, "Hi");
        if (lib.Get() != Desc{0, 5, mode})
            throw Fault("output after a failed allocation changed the descriptor to " + Show(lib.Get()));
    }
    lib.ExpectCalls({}, "output after a failed allocation");
}

void TableCase(Lib& lib, const std::vector<casetable::Line>& lines) {
    using casetable::Number;
    bool no_window = false;
    for (const casetable::Line& l : lines) no_window = no_window || l.words[0] == "window";
    uint32_t block = lib.Bind(no_window ? 0 : kWindow);
    lib.Set(block, 0, 0);
    std::map<uint32_t, uint8_t> expected;
    uint32_t repaints = 0;
    bool holding = false;
    uint32_t held = 0;
    for (const casetable::Line& l : lines) {
        const std::vector<std::string>& w = l.words;
        try {
            const std::string& what = w.at(0);
            if (what == "mode") {
                uint32_t mode = w.at(1) == "byte" ? kByteMode : w.at(1) == "cell" ? 0 : Number(w.at(1));
                lib.m.PutDword(kDesc + 8, mode);
            } else if (what == "window") {
                if (w.size() != 2 || w[1] != "none") throw Fault("window takes only none");
            } else if (what == "length") {
                lib.m.PutDword(kDesc + 4, Number(w.at(1)));
            } else if (what == "hold") {
                holding = true;
                held = Number(w.at(1));
            } else if (what == "call") {
                std::string text = w.size() > 3 ? w[3] : "";
                std::stringstream names(w.at(1));
                for (std::string name; std::getline(names, name, ',');) {
                    if (holding) lib.m.PutDword(kDesc + 4, held);
                    lib.Output(name, Number(w.at(2)), text);
                    if (holding && lib.Get()[1] != held)
                        throw Fault(name + " moved the length from " + std::to_string(held) + " to " +
                                    std::to_string(lib.Get()[1]));
                }
            } else if (what == "end") {
                if (lib.Get()[1] != Number(w.at(1)))
                    throw Fault("length " + std::to_string(lib.Get()[1]) + ", expected " + w[1]);
            } else if (what == "repaints") {
                repaints = Number(w.at(1));
            } else if (what == "bytes" || what == "cells") {
                uint32_t offset = Number(w.at(1));
                for (char c : w.at(2)) {
                    expected[offset++] = static_cast<uint8_t>(c);
                    if (what == "cells") expected[offset++] = static_cast<uint8_t>(Number(w.at(3)));
                }
            } else {
                throw Fault("unknown line " + what);
            }
        } catch (const std::exception& e) {
            throw Fault("line " + std::to_string(l.number) + ": " + e.what());
        }
    }
    // A byte stored with the marker's value looks untouched.
    for (auto it = expected.begin(); it != expected.end();)
        it = it->second == emu::kBlockMarker ? expected.erase(it) : std::next(it);
    std::vector<uint8_t> data = lib.m.Read(block, lib.block_size);
    std::map<uint32_t, uint8_t> written;
    for (uint32_t i = 0; i < data.size(); i++)
        if (data[i] != emu::kBlockMarker) written[i] = data[i];
    if (written != expected) {
        std::string wrong;
        int shown = 0;
        for (uint32_t i = 0; i < data.size() && shown < 6; i++) {
            auto w = written.find(i), e = expected.find(i);
            bool differs = (w == written.end()) != (e == expected.end()) ||
                           (w != written.end() && e != expected.end() && w->second != e->second);
            if (!differs) continue;
            char s[64];
            snprintf(s, sizeof s, "%s(%u, written %s, expected %s)", shown ? ", " : "", i,
                     w == written.end() ? "nothing" : std::to_string(w->second).c_str(),
                     e == expected.end() ? "nothing" : std::to_string(e->second).c_str());
            wrong += s;
            shown++;
        }
        throw Fault("bytes written differ from what is expected, first: " + wrong);
    }
    std::string spoiled = lib.m.SpoiledGuards();
    if (!spoiled.empty()) throw Fault(spoiled);
    if (lib.m.Dword(kDesc + 12) != kBehindDesc) throw Fault("the word after the 12-byte descriptor changed");
    std::vector<std::string> requests(repaints, "InvalidateRect(" + Lib::Hex(kWindow) + ", 0x0, 0x1)");
    lib.ExpectCalls(requests, "repaint requests");
    lib.m.ReleaseBlocks();
}

// A second OutInit: a new block and window; the first descriptor keeps what
// it had and receives nothing more.
void Rebinding(Lib& lib) {
    uint32_t first = lib.Bind(kWindow, kDesc, kByteMode);
    lib.Output("Say", 0, "ab");
    uint32_t second = lib.Bind(0x7777, kOtherDesc, kByteMode);
    if (second == first) throw Fault("the second OutInit gave the first block again");
    struct Step {
        const char* name;
        uint32_t value;
        const char* text;
    };
    for (const Step& s : {Step{"Say", 0, "cd"}, Step{"New", 0, ""}, Step{"Clr", 0, ""}, Step{"Oin", 42, ""},
                          Step{"Clx", 0, ""}, Step{"Ohd", 0xDEADBEEF, ""}})
        lib.Output(s.name, s.value, s.text);
    std::vector<uint8_t> bytes = lib.m.Read(second, 9);
    if (lib.Get(kOtherDesc) != Desc{second, 9, kByteMode} || std::string(bytes.begin(), bytes.end()) != "DEADBEEF ")
        throw Fault("the second descriptor holds " + Show(lib.Get(kOtherDesc)) + ", " +
                    std::string(bytes.begin(), bytes.end()));
    lib.ExpectCalls({"InvalidateRect(0x7777, 0x0, 0x1)"}, "after rebinding");
    std::string spoiled = lib.m.SpoiledGuards();
    if (!spoiled.empty()) throw Fault(spoiled);
    std::vector<uint8_t> kept = lib.m.Read(first, 3);
    if (lib.Get() != Desc{first, 2, kByteMode} || kept != std::vector<uint8_t>{'a', 'b', emu::kBlockMarker})
        throw Fault("the first descriptor changed after rebinding: " + Show(lib.Get()));
}

// Every step on lib.dll loaded at `base`: the entry points around the rest,
// the state before OutInit, the table's cases and rebinding.
twobases::Loaded Load(emu::Machine& m, const std::string& path, uint32_t base, const casetable::Table& cases,
                      const ExportTable& exports) {
    auto lib = std::make_shared<Lib>(m, path, base, exports, cases.limits.at("LIB_BLOCK_SIZE"));
    std::vector<twobases::Step> steps = {
        {"entry points, process attach", [lib] { EntryPoints(*lib, 1); }},
        {"unbound", [lib] { Unbound(*lib); }},
        {"entry points, thread attach", [lib] { EntryPoints(*lib, 2); }},
    };
    for (const casetable::Case& c : cases.cases)
        steps.push_back({"case '" + c.label + "'", [lib, &c] { TableCase(*lib, c.lines); }});
    steps.push_back({"rebinding", [lib] { Rebinding(*lib); }});
    steps.push_back({"entry points, thread detach", [lib] { EntryPoints(*lib, 3); }});
    steps.push_back({"entry points, process detach", [lib] { EntryPoints(*lib, 0); }});
    return {&lib->image, steps};
}

}  // namespace

int main(int argc, char** argv) {
    const ExportTable exports = Exports();
    return twobases::Main(argc, argv, "run_lib LIB.DLL CASES", "exports", [&](const casetable::Table& cases) {
        return [&](emu::Machine& m, const std::string& path, uint32_t base) {
            return Load(m, path, base, cases, exports);
        };
    });
}
