// Instructions per call of the shipped 32-bit code, counted on the emulated
// i386 CPU by the loader's count (Machine::CountInstructions): every output
// export of lib.dll in both modes, and every output routine of the runtime
// library, whose objects are linked unchanged into runtime.dll (runtime_dll/).
// Every instruction executed between a call and its return counts once; so
// does every repeat of a string instruction. The figures are the same on
// every machine.
//
// usage: count_instructions LIB.DLL RUNTIME.DLL
// Prints a Markdown table: routine, instructions, per character or byte where
// the work is a run, and the floor: the fewest
// instructions that a hand-written i386 sequence for the same work, with the
// same limits and never reading a text past its zero byte, was measured to
// take. Below it, how each floor is reached. Each call is checked as every
// emulated run checks it (stack released, callee-saved registers kept, no
// access outside mapped memory); a fault ends the run with a FAIL: line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib.h"
#include "machine.h"

namespace {

using emu::Convention;

constexpr uint32_t kByteMode = 0xFFFFFFFF;
constexpr uint32_t kCellMode = 0;
constexpr uint32_t kWindow = 0x5150;
constexpr uint32_t kDesc = emu::kDataBase + 0x100;  // the caller's OutDesc: data, length, mode
constexpr uint32_t kText = emu::kDataBase + 0x1000;
constexpr uint32_t kHexValue = 0x00BC614E;
constexpr uint32_t kDecimalValue = 12345678;
constexpr char kRow[] = "  Output of a program: 1234567890 ABCDEF abcdef, ... (the rest of one row) !!!!!";
// The long texts fill one of lib's rows.
constexpr uint32_t kRowLength = LIB_ROW_CELLS;
static_assert(sizeof kRow == kRowLength + 1, "one row of text");

// Instructions a call, or a character (a byte) for a run, in ByteMode and in
// CellMode (the runtime's routines have no mode: both alike), 0 where no row
// has one; and how the hand-written sequence gets there. The floors hold for
// the 80-character texts, Oin and PutDecimal of 12345678, New and Freshl
// from empty, and the routines measured once.
struct Floor {
    const char* routine;
    double byte_mode;
    double cell_mode;
    const char* how;
};
constexpr Floor kFloors[] = {
    {"Och", 12, 12,
     "value, descriptor and block loaded and tested, mode and length compared, one store, the length raised "
     "where it lies"},
    {"Say", 1.65, 3.54, "repne scasb to the zero byte, then rep movsd (bytes) or lodsb, stosw (cells)"},
    {"Ohd", 24, 24, "a 256-entry table of digit pairs, four reads, written in place"},
    {"Oin", 37, 38, "two digits a division by 100 from a table of pairs"},
    {"New", 0, 68, "the row's remaining cells by rep stosd"},
    {"Freshl", 524, 1558, "rep stosd over what is stored (500 or 1,536 double words), the rest only counted"},
    {"PutChar", 8, 8, "block and length tested, one store, the length raised"},
    {"PutText", 1.59, 1.59, "repne scasb to the zero byte, then rep movsd"},
    {"PutLine", 2.73, 2.73, "a scan for the first control byte, then rep movsd; runs between TABs"},
    {"PutDecimal", 33, 33, "as Oin"},
    {"PutHexDword", 20, 20, "as Ohd"},
    {"PutNewline", 7, 7, "both bytes as one 16-bit store"},
    {"ClearOutput", 0.25, 0.25, "rep stosd over 16,384 double words"},
};

double FloorOf(const char* routine, uint32_t mode) {
    for (const Floor& f : kFloors)
        if (strcmp(f.routine, routine) == 0) return mode == kCellMode ? f.cell_mode : f.byte_mode;
    return 0;
}

struct Row {
    std::string what;  // as shown
    uint64_t count;
    uint32_t run;  // characters or bytes of the work, 0 for none
    double floor;  // 0 for none
    const char* unit;
};

// 1,558 or 1.65: whole numbers grouped by thousands.
std::string Grouped(double v) {
    char s[32];
    if (v != std::floor(v)) {
        snprintf(s, sizeof s, "%g", v);
        return s;
    }
    std::string digits = std::to_string(static_cast<uint64_t>(v)), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// A loaded file's exports called on its machine, every instruction counted.
struct Counter {
    emu::Machine& m;
    emu::Image image;
    Convention convention;

    uint64_t Count(const char* name, std::initializer_list<uint32_t> args) {
        uint32_t address = image.Export(name);
        if (address == 0) throw emu::Fault(image.pe.name + " exports no " + name);
        m.Call(address, args, name, convention);
        return m.instructions;
    }
};

// The first `length` characters of the row, with a zero byte, where texts go.
uint32_t PlaceText(emu::Machine& m, size_t length) {
    std::string text(kRow, length);
    m.Write(kText, text.c_str(), static_cast<uint32_t>(length + 1));
    return kText;
}

void LibRows(const char* path, std::vector<Row>& rows) {
    emu::Machine m;
    Counter lib{m, m.Load(path), Convention::Stdcall};
    m.PutDword(kDesc + 8, kByteMode);
    lib.Count("OutInit", {kWindow, kDesc});
    m.CountInstructions(true);
    for (uint32_t mode : {kByteMode, kCellMode}) {
        std::string label = mode == kByteMode ? "ByteMode" : "CellMode";
        auto measure = [&](uint32_t length, const char* name, std::initializer_list<uint32_t> args) {
            m.PutDword(kDesc + 4, length);
            m.PutDword(kDesc + 8, mode);
            return lib.Count(name, args);
        };
        auto row = [&](const char* routine, const std::string& what, uint64_t count, uint32_t run, bool floor) {
            rows.push_back({"`" + std::string(routine) + "`" + what + ", " + label, count, run,
                            floor ? FloorOf(routine, mode) : 0, " a character"});
        };
        row("Och", "", measure(0, "Och", {0x741}), 0, true);
        for (uint32_t n : {8u, kRowLength}) {
            uint32_t at = PlaceText(m, n);
            row("Say", " of " + std::to_string(n) + " characters", measure(0, "Say", {0x700, at}), n,
                n == kRowLength);
        }
        for (const char* name : {"Oht", "Ohb", "Ohw"}) row(name, "", measure(0, name, {kHexValue}), 0, false);
        row("Ohd", "", measure(0, "Ohd", {kHexValue}), 0, true);
        row("Oin", " of 7", measure(0, "Oin", {7}), 0, false);
        row("Oin", " of 12345678", measure(0, "Oin", {kDecimalValue}), 0, true);
        row("Oin", " of 4294967295", measure(0, "Oin", {0xFFFFFFFF}), 0, false);
        row("New", " from an empty row", measure(0, "New", {0}), 0, true);
        row("New", " from a row of 37 characters", measure(mode == kCellMode ? 74 : 37, "New", {0}), 0, false);
        row("Freshl", " from empty", measure(0, "Freshl", {0}), 0, true);
        row("Freshl", " from half full", measure(LIB_COUNT_LIMIT / 2, "Freshl", {0}), 0, false);
        row("Clr", "", measure(100, "Clr", {0}), 0, false);
        row("Clx", "", measure(100, "Clx", {0}), 0, false);
    }
}

void RuntimeRows(const char* path, std::vector<Row>& rows) {
    emu::Machine m;
    Counter runtime{m, m.Load(path), Convention::Cdecl};
    runtime.Count("InitOutput", {});
    uint32_t out_buf = runtime.image.Export("OutBuf");
    m.CountInstructions(true);
    auto measure = [&](const char* name, std::initializer_list<uint32_t> args) {
        m.PutDword(out_buf + 4, 0);  // an empty output
        return runtime.Count(name, args);
    };
    auto row = [&](const char* routine, const std::string& what, uint64_t count, uint32_t run, bool floor) {
        rows.push_back({"`" + std::string(routine) + "`" + what, count, run, floor ? FloorOf(routine, kByteMode) : 0,
                        " a character"});
    };
    row("PutChar", "", measure("PutChar", {0x41}), 0, true);
    row("PutSpace", "", measure("PutSpace", {}), 0, false);
    for (const char* name : {"PutHexDigit", "PutHexByte", "PutHexWord"})
        row(name, "", measure(name, {kHexValue}), 0, false);
    row("PutHexDword", "", measure("PutHexDword", {kHexValue}), 0, true);
    row("PutDecimal", " of 7", measure("PutDecimal", {7}), 0, false);
    row("PutDecimal", " of 12345678", measure("PutDecimal", {kDecimalValue}), 0, true);
    row("PutDecimal", " of 4294967295", measure("PutDecimal", {0xFFFFFFFF}), 0, false);
    row("PutNewline", "", measure("PutNewline", {}), 0, true);
    for (uint32_t n : {8u, kRowLength}) {
        std::string of = " of " + std::to_string(n) + " characters";
        bool long_text = n == kRowLength;
        uint32_t at = PlaceText(m, n);
        row("PutText", of, measure("PutText", {at}), n, long_text);
        row("PutText2", of, measure("PutText2", {at}), n, false);
        row("PutCounted", of, measure("PutCounted", {at, n}), n, false);
        std::string counted = std::string(1, static_cast<char>(n)) + std::string(kRow, n);
        m.Write(kText, counted.data(), static_cast<uint32_t>(counted.size()));
        row("PutLengthPrefixed", of, measure("PutLengthPrefixed", {kText}), n, false);
        at = PlaceText(m, n);
        row("PutLine", of, measure("PutLine", {at}), n, long_text);
    }
    row("ClearOutput", " (65,536 bytes)", measure("ClearOutput", {out_buf}), 65536, true);
    rows.back().unit = " a byte";
}

void Print(const std::vector<Row>& rows) {
    printf("| routine | instructions a call | floor |\n");
    printf("|---|---:|---:|\n");
    for (const Row& r : rows) {
        std::string per = r.run == 0 ? "" : r.unit;
        double value = r.run == 0 ? static_cast<double>(r.count) : static_cast<double>(r.count) / r.run;
        std::string figure = Grouped(static_cast<double>(r.count));
        if (r.run != 0) {
            char each[32];
            snprintf(each, sizeof each, " (%.2f", value);
            figure += each + per + ")";
        }
        std::string floor_text = r.floor == 0 ? "" : Grouped(r.floor) + per;
        printf("| %s | %s | %s |\n", r.what.c_str(), figure.c_str(), floor_text.c_str());
    }
    printf("\nFloors:\n");
    for (const Floor& f : kFloors) printf("- `%s`: %s.\n", f.routine, f.how);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: count_instructions LIB.DLL RUNTIME.DLL\n");
        return 2;
    }
    std::vector<Row> rows;
    try {
        LibRows(argv[1], rows);
        RuntimeRows(argv[2], rows);
    } catch (const std::exception& e) {
        printf("FAIL: %s\n", e.what());
        return 1;
    }
    Print(rows);
    return 0;
}
