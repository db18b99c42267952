// Runs the runtime library's output routines, as they ship, on the emulated
// CPU: runtime.dll holds the library's objects unchanged (harness/runtime_dll).
// First the routines before any InitOutput, then the runtime's table of
// output cases. Everything runs twice: at the preferred base, and relocated
// with the first image gone.
//
// usage: run_runtime RUNTIME.DLL CASES   (tests/runtime/cases.txt)
// Prints one FAIL: line a fault; exits 1 when there was any.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"
#include "machine.h"
#include "two_bases.h"

namespace {

using emu::Convention;
using emu::Fault;
using emu::Hex8;

constexpr uint32_t kTextEnd = emu::kDataBase + emu::kDataSize;  // texts end on the last mapped byte
constexpr uint32_t kIdCancel = 2;

// The routines by what they take; each that takes a value gives it back.
const std::set<std::string> kValueRoutines = {"PutChar",    "PutHexDigit", "PutHexByte",
                                              "PutHexWord", "PutHexDword", "PutDecimal"};
const std::set<std::string> kPlainRoutines = {"PutSpace", "PutNewline", "ClearOutput"};
const std::set<std::string> kTextRoutines = {"PutText", "PutText2", "PutLine", "PutLengthPrefixed", "ShowOutput"};

struct Runtime {
    emu::Machine& m;
    uint32_t capacity;
    emu::Image image;
    uint32_t out_block = 0;  // the records' addresses
    uint32_t out_buf = 0;

    Runtime(emu::Machine& machine, const std::string& path, uint32_t base, uint32_t size)
        : m(machine), capacity(size), image(machine.Load(path, base)) {
        out_block = Export("OutBlock");
        out_buf = Export("OutBuf");
    }

    uint32_t Export(const std::string& name) {
        uint32_t address = image.Export(name);
        if (address == 0) throw Fault("runtime.dll exports no " + name);
        return address;
    }

    // Places the text as the last bytes of mapped memory, so that a byte read
    // past it faults; gives its address.
    uint32_t PlaceText(const std::string& text) {
        uint32_t address = kTextEnd - static_cast<uint32_t>(text.size());
        m.Write(address, text.data(), static_cast<uint32_t>(text.size()));
        return address;
    }

    // One call; `w` is the call line's words, the routine's arguments from
    // w[2]. Every routine is cdecl.
    void Call(const std::string& name, const std::vector<std::string>& w) {
        using casetable::Number;
        uint32_t address = Export(name);
        if (kValueRoutines.count(name)) {
            uint32_t value = Number(w.at(2));
            uint32_t result = m.Call(address, {value}, name.c_str(), Convention::Cdecl);
            if (result != value) throw Fault(name + "(" + Hex8(value) + ") gave back " + Hex8(result));
        } else if (name == "ClearOutput") {
            m.Call(address, {out_buf}, name.c_str(), Convention::Cdecl);
        } else if (kPlainRoutines.count(name)) {
            m.Call(address, {}, name.c_str(), Convention::Cdecl);
        } else if (name == "PutCounted") {
            m.Call(address, {PlaceText(w.at(3)), Number(w.at(2))}, name.c_str(), Convention::Cdecl);
        } else if (kTextRoutines.count(name)) {
            if (name == "ShowOutput") m.answers = {kIdCancel};
            m.Call(address, {PlaceText(w.at(2))}, name.c_str(), Convention::Cdecl);
        } else {
            throw Fault("no routine " + name);
        }
    }

    uint32_t Length() { return m.Dword(out_buf + 4); }
};

// A text to show in a failure, a long one cut short.
std::string Short(const std::string& text) {
    return text.size() > 40 ? text.substr(0, 40) + "... (" + std::to_string(text.size()) + " bytes)" : text;
}

// The platform calls with the texts they read.
std::string CallList(const std::vector<emu::ServiceCall>& calls) {
    std::string out;
    for (const emu::ServiceCall& c : calls)
        out += (out.empty() ? "" : ", ") + std::string(emu::ServiceName(c.service)) + "('" + Short(c.text) + "', '" +
               c.caption + "')";
    return "[" + out + "]";
}

// Before any InitOutput the records are zero: every routine writes nothing,
// each value comes back and a box shows an empty text.
void Unset(Runtime& rt) {
    for (uint32_t at : {rt.out_block, rt.out_block + 4, rt.out_buf, rt.out_buf + 4})
        if (rt.m.Dword(at) != 0) throw Fault("the records are not zero at start");
    rt.m.calls.clear();
    const std::vector<std::string> value = {"call", "", "0xFFFFFF41"};
    for (const std::string& name : kValueRoutines) rt.Call(name, value);
    for (const std::string& name : kPlainRoutines) rt.Call(name, {});
    for (const char* name : {"PutText", "PutText2", "PutLine", "PutLengthPrefixed"})
        rt.Call(name, {"call", "", std::string("\x05text\t\x00", 7)});
    rt.Call("PutCounted", {"call", "", "7", std::string("counted", 7)});
    if (!rt.m.calls.empty()) throw Fault("output before InitOutput called the platform: " + CallList(rt.m.calls));
    rt.Call("ShowOutput", {"call", "", std::string("Nothing\x00", 8)});
    if (rt.m.calls.size() != 1 || rt.m.calls[0].service != emu::Service::MessageBoxA || rt.m.calls[0].text != "" ||
        rt.m.calls[0].caption != "Nothing" || rt.m.calls[0].args[0] != 0 || rt.m.calls[0].args[3] != 0)
        throw Fault("ShowOutput before InitOutput: " + CallList(rt.m.calls) + ", expected an OK box of an empty text");
    for (uint32_t at : {rt.out_block, rt.out_block + 4, rt.out_buf, rt.out_buf + 4})
        if (rt.m.Dword(at) != 0) throw Fault("output before InitOutput changed the records");
}

void TableCase(Runtime& rt, const std::vector<casetable::Line>& lines) {
    using casetable::Number;
    rt.m.calls.clear();
    rt.m.Call(rt.Export("InitOutput"), {}, "InitOutput", Convention::Cdecl);
    char alloc[48];
    snprintf(alloc, sizeof alloc, "GlobalAlloc(0x0, %#x)", rt.capacity);
    if (rt.m.calls.size() != 1 || emu::Describe(rt.m.calls[0]) != alloc)
        throw Fault("InitOutput: platform calls " + CallList(rt.m.calls) + ", expected " + alloc);
    uint32_t block = rt.m.blocks.at(0).address;
    if (rt.m.Dword(rt.out_block) != block || rt.m.Dword(rt.out_block + 4) != rt.capacity ||
        rt.m.Dword(rt.out_buf) != block || rt.Length() != 0)
        throw Fault("InitOutput left OutBlock (" + Hex8(rt.m.Dword(rt.out_block)) + ", " +
                    std::to_string(rt.m.Dword(rt.out_block + 4)) + ") and OutBuf (" + Hex8(rt.m.Dword(rt.out_buf)) +
                    ", " + std::to_string(rt.Length()) + ") for the block " + Hex8(block));
    rt.m.calls.clear();

    std::map<uint32_t, uint8_t> expected;
    std::vector<std::pair<std::string, std::string>> boxes;
    bool holding = false;
    uint32_t held = 0;
    for (const casetable::Line& l : lines) {
        const std::vector<std::string>& w = l.words;
        try {
            const std::string& what = w.at(0);
            if (what == "length") {
                holding = false;
                rt.m.PutDword(rt.out_buf + 4, Number(w.at(1)));
            } else if (what == "hold") {
                holding = true;
                held = Number(w.at(1));
            } else if (what == "call") {
                std::stringstream names(w.at(1));
                for (std::string name; std::getline(names, name, ',');) {
                    if (holding) rt.m.PutDword(rt.out_buf + 4, held);
                    rt.Call(name, w);
                    if (holding && rt.Length() != held)
                        throw Fault(name + " moved the length from " + std::to_string(held) + " to " +
                                    std::to_string(rt.Length()));
                    if (rt.m.Dword(rt.out_buf) != block || rt.m.Dword(rt.out_block) != block)
                        throw Fault(name + " moved the buffer's address");
                }
            } else if (what == "end") {
                if (rt.Length() != Number(w.at(1)))
                    throw Fault("length " + std::to_string(rt.Length()) + ", expected " + w[1]);
            } else if (what == "box") {
                boxes.push_back({w.at(1), w.at(2)});
            } else if (what == "bytes") {
                uint32_t offset = Number(w.at(1));
                for (char c : w.at(2)) expected[offset++] = static_cast<uint8_t>(c);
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
    std::vector<uint8_t> data = rt.m.Read(block, rt.capacity);
    for (uint32_t i = 0; i < data.size(); i++) {
        auto e = expected.find(i);
        uint8_t want = e == expected.end() ? emu::kBlockMarker : e->second;
        if (data[i] != want)
            throw Fault("the byte at offset " + std::to_string(i) + " is " + std::to_string(data[i]) + ", expected " +
                        (e == expected.end() ? "nothing written" : std::to_string(want)));
    }
    std::string spoiled = rt.m.SpoiledGuards();
    if (!spoiled.empty()) throw Fault(spoiled);
    bool same = rt.m.calls.size() == boxes.size();
    for (size_t i = 0; same && i < boxes.size(); i++) {
        const emu::ServiceCall& c = rt.m.calls[i];
        same = c.service == emu::Service::MessageBoxA && c.args[0] == 0 && c.args[1] == block && c.args[3] == 0 &&
               c.text_ended && c.text == boxes[i].first && c.caption == boxes[i].second;
    }
    if (!same) {
        std::string want;
        for (const auto& [text, caption] : boxes)
            want += (want.empty() ? "" : ", ") + std::string("MessageBoxA('") + Short(text) + "', '" + caption + "')";
        throw Fault("platform calls " + CallList(rt.m.calls) + ", expected OK boxes of the buffer [" + want + "]");
    }
    rt.m.ReleaseBlocks();
}

// Every step on runtime.dll loaded at `base`: the routines before any
// InitOutput, then the table's cases.
twobases::Loaded Load(emu::Machine& m, const std::string& path, uint32_t base, const casetable::Table& cases) {
    auto rt = std::make_shared<Runtime>(m, path, base, cases.limits.at("OUTPUT_CAPACITY"));
    std::vector<twobases::Step> steps = {{"unset", [rt] { Unset(*rt); }}};
    for (const casetable::Case& c : cases.cases)
        steps.push_back({"case '" + c.label + "'", [rt, &c] { TableCase(*rt, c.lines); }});
    return {&rt->image, steps};
}

}  // namespace

int main(int argc, char** argv) {
    return twobases::Main(argc, argv, "run_runtime RUNTIME.DLL CASES", "routines", [](const casetable::Table& cases) {
        return [&cases](emu::Machine& m, const std::string& path, uint32_t base) { return Load(m, path, base, cases); };
    });
}
