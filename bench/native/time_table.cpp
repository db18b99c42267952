// The time table: nanoseconds a call of the shipped 32-bit files, run on the
// CPU in 32-bit mode, each routine beside its plain C reference
// (references.c) called the same way in this process: lib's exports stdcall,
// the runtime's routines cdecl, through pointers, never inlined.
//
// usage: time_table LIB.DLL RUNTIME.DLL [--check]
// lib.dll as shipped and runtime.dll, the runtime library's objects linked
// unchanged (harness/runtime_dll), are mapped into this process (map_pe.cpp).
// First every row's batch of calls runs once on each side, from the same
// state (empty, and lengths at the limits), and the two must leave the same
// bytes and length; a difference ends the run with a FAIL: line and exit
// code 1. With --check that is all.
// Otherwise each row is timed in rounds, the shipped call and its reference
// in turn within each round (which goes first alternating), and the medians
// printed as a Markdown table with their ratio and the goal for that ratio
// where the work has one. Figures are printed, never judged by the exit code.
#include <cpuid.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "map_pe.h"
#include "references.h"

namespace {

constexpr int kRounds = 9;
constexpr double kMeasureSeconds = 0.002;  // each side of a row, each round
constexpr uint32_t kWindow = 0x5150;       // a window handle, never used as one
constexpr uint32_t kHexValue = 0x00BC614E;
constexpr uint32_t kDecimalValue = 12345678;
constexpr uint32_t kAttribute = 0x0700;
constexpr char kRow[] = "  Output of a program: 1234567890 ABCDEF abcdef, ... (the rest of one row) !!!!!";
static_assert(sizeof kRow == LIB_ROW_CELLS + 1, "one row of text");

int repaints;

// What the runtime imports and no timed call reaches: a call ends the run.
[[noreturn]] void Unexpected(const char* name) {
    printf("FAIL: a timed call reached %s\n", name);
    fflush(stdout);
    _exit(1);
}

extern "C" int32_t STDCALL StandInMessageBoxA(void*, const char*, const char*, uint32_t) {
    Unexpected("MessageBoxA");
}

extern "C" uint32_t STDCALL StandInWinExec(const char*, uint32_t) {
    Unexpected("WinExec");
}

extern "C" void STDCALL StandInExitProcess(uint32_t) {
    Unexpected("ExitProcess");
}

}  // namespace

extern "C" void* STDCALL StandInGlobalAlloc(uint32_t, uint32_t size) {
    return aligned_alloc(4096, (size + 4095) & ~4095u);
}

extern "C" int32_t STDCALL StandInInvalidateRect(void*, const void*, int32_t) {
    repaints++;
    return 1;
}

namespace {

// The texts, in writable storage: the first characters of the row, repeated
// for the long one; each counted one with its length byte before it.
char text1[2], text8[9], text80[81], text2000[2001];
uint8_t counted8[9], counted80[81];

template <size_t N>
void PlaceText(char (&text)[N]) {
    for (size_t i = 0; i + 1 < N; i++) text[i] = kRow[i % LIB_ROW_CELLS];
    text[N - 1] = 0;
}

void PlaceTexts() {
    PlaceText(text1);
    PlaceText(text8);
    PlaceText(text80);
    PlaceText(text2000);
    counted8[0] = 8;
    memcpy(counted8 + 1, kRow, 8);
    counted80[0] = 80;
    memcpy(counted80 + 1, kRow, 80);
}

using LibCall = uint32_t STDCALL (*)(uint32_t);
using LibText = uint32_t STDCALL (*)(uint32_t, const char*);
using LibInit = uint32_t STDCALL (*)(void*, OutDesc*);
using Put = uint32_t (*)(uint32_t);
using PutNone = void (*)();
using PutTextCall = void (*)(const char*);

// One side's routines and the descriptor and buffer they write.
struct Side {
    LibInit out_init;
    LibCall och, oht, ohb, ohw, ohd, oin, clr, clx, new_line, freshl;
    LibText say;
    OutDesc* desc;
    PutNone init_output;
    Put put_char, hex_digit, hex_byte, hex_word, hex_dword, decimal;
    PutNone space, newline;
    void (*clear)(struct OutBuf*);
    PutTextCall text, text2, line;
    void (*counted)(const char*, int32_t);
    void (*prefixed)(const uint8_t*);
    struct OutBuf* buf;
};

OutDesc shipped_desc, reference_desc;

template <typename T>
T At(const MappedPe& m, const char* name) {
    return reinterpret_cast<T>(m.Export(name));
}

Side Shipped(const MappedPe& lib, const MappedPe& rt) {
    return {At<LibInit>(lib, "OutInit"), At<LibCall>(lib, "Och"), At<LibCall>(lib, "Oht"),
            At<LibCall>(lib, "Ohb"), At<LibCall>(lib, "Ohw"), At<LibCall>(lib, "Ohd"),
            At<LibCall>(lib, "Oin"), At<LibCall>(lib, "Clr"), At<LibCall>(lib, "Clx"),
            At<LibCall>(lib, "New"), At<LibCall>(lib, "Freshl"), At<LibText>(lib, "Say"),
            &shipped_desc, At<PutNone>(rt, "InitOutput"), At<Put>(rt, "PutChar"),
            At<Put>(rt, "PutHexDigit"), At<Put>(rt, "PutHexByte"), At<Put>(rt, "PutHexWord"),
            At<Put>(rt, "PutHexDword"), At<Put>(rt, "PutDecimal"), At<PutNone>(rt, "PutSpace"),
            At<PutNone>(rt, "PutNewline"), At<void (*)(struct OutBuf*)>(rt, "ClearOutput"),
            At<PutTextCall>(rt, "PutText"), At<PutTextCall>(rt, "PutText2"), At<PutTextCall>(rt, "PutLine"),
            At<void (*)(const char*, int32_t)>(rt, "PutCounted"),
            At<void (*)(const uint8_t*)>(rt, "PutLengthPrefixed"), At<struct OutBuf*>(rt, "OutBuf")};
}

Side Reference() {
    return {RefOutInit,    RefOch,        RefOht,        RefOhb,         RefOhw,          RefOhd,
            RefOin,        RefClr,        RefClx,        RefNew,         RefFreshl,       RefSay,
            &reference_desc, RefInitOutput, RefPutChar,  RefPutHexDigit, RefPutHexByte,   RefPutHexWord,
            RefPutHexDword, RefPutDecimal, RefPutSpace,  RefPutNewline,  RefClearOutput,  RefPutText,
            RefPutText2,   RefPutLine,    RefPutCounted, RefPutLengthPrefixed, &RefOutBuf};
}

// The length each batch starts from: 0 for the timed batches, which are
// small enough that every character of them is stored; lengths at the
// limits for the agreement checks.
uint32_t start_length;

// A row: a batch of calls from start_length.
struct Row {
    std::string what;
    bool lib;
    uint32_t mode;  // lib's rows: the descriptor's mode
    int calls;      // a batch
    uint32_t run;   // characters a call, for a figure a character; 0 for none
    double goal;    // for the ratio shipped / reference, 0 for none
    void (*batch)(const Side&, int calls);
};

// Both blocks are compared whole, lib's and the runtime's alike.
static_assert(OUTPUT_CAPACITY == LIB_BLOCK_SIZE, "one block size");

uint8_t* Block(const Side& s, const Row& r) {
    return r.lib ? s.desc->data : s.buf->data;
}

uint32_t& Length(const Side& s, const Row& r) {
    return r.lib ? s.desc->length : s.buf->length;
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (uint32_t mode : {uint32_t{ByteMode}, uint32_t{CellMode}}) {
        std::string in = mode == ByteMode ? ", ByteMode" : ", CellMode";
        auto lib = [&](const std::string& what, int calls, uint32_t run, double goal,
                       void (*batch)(const Side&, int)) {
            rows.push_back({what + in, true, mode, calls, run, goal, batch});
        };
        lib("`Och`", 1024, 0, 1.5, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.och(kAttribute | 'A');
        });
        lib("`Say` of 1 character", 1024, 1, 0, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.say(kAttribute, text1);
        });
        lib("`Say` of 8 characters", 128, 8, 1.2, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.say(kAttribute, text8);
        });
        lib("`Say` of 80 characters", 24, 80, 1.0, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.say(kAttribute, text80);
        });
        lib("`Say` of 2,000 characters", 1, 2000, 0, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.say(kAttribute, text2000);
        });
        lib("`Oht`", 1024, 0, 0, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.oht(kHexValue);
        });
        lib("`Ohb`", 512, 0, 0, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.ohb(kHexValue);
        });
        lib("`Ohw`", 256, 0, 0, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.ohw(kHexValue);
        });
        lib("`Ohd`", 128, 0, 1.2, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.ohd(kHexValue);
        });
        lib("`Oin` of 7", 512, 0, 1.0, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.oin(7);
        });
        lib("`Oin` of 12345678", 128, 0, 1.0, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.oin(kDecimalValue);
        });
        lib("`New`", 32, 0, 0, [](const Side& s, int calls) {
            s.desc->length = start_length;
            for (int i = 0; i < calls; i++) s.new_line(0);
        });
        lib("`Freshl` from empty", 1, 0, 0.3, [](const Side& s, int calls) {
            for (int i = 0; i < calls; i++) {
                s.desc->length = start_length;
                s.freshl(0);
            }
        });
        lib("`Clr`", 1024, 0, 0, [](const Side& s, int calls) {
            for (int i = 0; i < calls; i++) s.clr(0);
        });
        lib("`Clx`", 1024, 0, 0, [](const Side& s, int calls) {
            for (int i = 0; i < calls; i++) s.clx(0);
        });
    }
    auto rt = [&](const std::string& what, int calls, uint32_t run, double goal, void (*batch)(const Side&, int)) {
        rows.push_back({what, false, 0, calls, run, goal, batch});
    };
    rt("`PutChar`", 1024, 0, 1.3, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.put_char('A');
    });
    rt("`PutSpace`", 1024, 0, 0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.space();
    });
    rt("`PutHexDigit`", 1024, 0, 0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.hex_digit(kHexValue);
    });
    rt("`PutHexByte`", 512, 0, 0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.hex_byte(kHexValue);
    });
    rt("`PutHexWord`", 256, 0, 0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.hex_word(kHexValue);
    });
    rt("`PutHexDword`", 128, 0, 1.2, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.hex_dword(kHexValue);
    });
    rt("`PutDecimal` of 7", 512, 0, 1.0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.decimal(7);
    });
    rt("`PutDecimal` of 12345678", 128, 0, 1.0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.decimal(kDecimalValue);
    });
    rt("`PutNewline`", 512, 0, 1.2, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.newline();
    });
    rt("`PutText` of 8 characters", 128, 8, 1.2, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.text(text8);
    });
    rt("`PutText2` of 8 characters", 128, 8, 0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.text2(text8);
    });
    rt("`PutCounted` of 8 characters", 128, 8, 0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.counted(text8, 8);
    });
    rt("`PutLengthPrefixed` of 8 characters", 128, 8, 0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.prefixed(counted8);
    });
    rt("`PutLine` of 8 characters", 128, 8, 1.0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.line(text8);
    });
    rt("`PutText` of 80 characters", 24, 80, 1.0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.text(text80);
    });
    rt("`PutText2` of 80 characters", 24, 80, 0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.text2(text80);
    });
    rt("`PutCounted` of 80 characters", 24, 80, 0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.counted(text80, 80);
    });
    rt("`PutLengthPrefixed` of 80 characters", 24, 80, 0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.prefixed(counted80);
    });
    rt("`PutLine` of 80 characters", 24, 80, 1.0, [](const Side& s, int calls) {
        s.buf->length = start_length;
        for (int i = 0; i < calls; i++) s.line(text80);
    });
    rt("`ClearOutput` (65,536 bytes)", 1, 0, 0.6, [](const Side& s, int calls) {
        for (int i = 0; i < calls; i++) s.clear(s.buf);
    });
    return rows;
}

// One batch on each side from the same block and start_length: the same
// bytes and length after it, and the same number of repaint requests.
bool Agree(const Row& r, const Side& shipped, const Side& reference) {
    int repaints_of[2];
    const Side* sides[2] = {&shipped, &reference};
    for (int k = 0; k < 2; k++) {
        const Side& s = *sides[k];
        memset(Block(s, r), 0xA5, LIB_BLOCK_SIZE);
        Length(s, r) = start_length;
        s.desc->mode = r.mode;
        repaints = 0;
        r.batch(s, r.calls);
        repaints_of[k] = repaints;
    }
    uint32_t got = Length(shipped, r), want = Length(reference, r);
    const uint8_t* a = Block(shipped, r);
    const uint8_t* b = Block(reference, r);
    const uint8_t* at = std::mismatch(a, a + LIB_BLOCK_SIZE, b).first;
    if (got == want && at == a + LIB_BLOCK_SIZE && repaints_of[0] == repaints_of[1]) return true;
    printf("FAIL: %s, from length %u: shipped and reference differ:", r.what.c_str(), start_length);
    if (got != want) printf(" length %u against %u;", got, want);
    if (at != a + LIB_BLOCK_SIZE)
        printf(" byte %u is %#04x against %#04x;", static_cast<unsigned>(at - a), *at, b[at - a]);
    if (repaints_of[0] != repaints_of[1]) printf(" %d repaint requests against %d;", repaints_of[0], repaints_of[1]);
    printf("\n");
    return false;
}

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds for `batches` batches of the row on one side.
double Measure(const Row& r, const Side& s, long batches) {
    s.desc->mode = r.mode;
    double start = Now();
    for (long b = 0; b < batches; b++) r.batch(s, r.calls);
    return Now() - start;
}

// Batches enough that the shipped side takes kMeasureSeconds.
long Batches(const Row& r, const Side& shipped) {
    long batches = 1;
    while (Measure(r, shipped, batches) < kMeasureSeconds && batches < (1L << 24)) batches *= 2;
    return batches;
}

std::string CpuName() {
    unsigned regs[12];
    if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004) return "unknown";
    for (unsigned k = 0; k < 3; k++) __get_cpuid(0x80000002 + k, &regs[4 * k], &regs[4 * k + 1], &regs[4 * k + 2], &regs[4 * k + 3]);
    std::string name(reinterpret_cast<const char*>(regs), sizeof regs);
    name = name.substr(0, name.find('\0'));
    size_t first = name.find_first_not_of(' ');
    return first == std::string::npos ? "unknown" : name.substr(first);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 58.6, or 101.6 (1.27 a character) for a run.
std::string Figure(double ns, uint32_t run) {
    char s[64];
    if (run > 1)
        snprintf(s, sizeof s, "%.1f (%.2f a character)", ns, ns / run);
    else
        snprintf(s, sizeof s, "%.1f", ns);
    return s;
}

void Time(const std::vector<Row>& rows, const Side& shipped, const Side& reference) {
    std::vector<long> batches;
    for (const Row& r : rows) batches.push_back(Batches(r, shipped));
    std::vector<std::vector<double>> times[2];
    times[0].assign(rows.size(), {});
    times[1].assign(rows.size(), {});
    const Side* sides[2] = {&shipped, &reference};
    for (int round = 0; round < kRounds; round++)
        for (size_t i = 0; i < rows.size(); i++)
            for (int turn = 0; turn < 2; turn++) {
                int k = (round + turn) % 2;
                double seconds = Measure(rows[i], *sides[k], batches[i]);
                times[k][i].push_back(seconds * 1e9 / (static_cast<double>(batches[i]) * rows[i].calls));
            }
    printf("Nanoseconds a call on the CPU in 32-bit mode (%s), the shipped files beside plain C -O2,\n",
           CpuName().c_str());
    printf("medians of %d interleaved rounds; a goal is met with 10 %% to spare (ratio x 1.1 <= goal):\n\n",
           kRounds);
    printf("| routine | shipped | plain C -O2 | ratio | goal | met |\n");
    printf("|---|---:|---:|---:|---:|---|\n");
    for (size_t i = 0; i < rows.size(); i++) {
        const Row& r = rows[i];
        double ns = Median(times[0][i]), reference_ns = Median(times[1][i]);
        double ratio = ns / reference_ns;
        char goal[16] = "";
        if (r.goal != 0) snprintf(goal, sizeof goal, "%.1f", r.goal);
        const char* met = r.goal == 0 ? "" : ratio * 1.1 <= r.goal ? "yes" : "no";
        printf("| %s | %s | %s | %.2f | %s | %s |\n", r.what.c_str(), Figure(ns, r.run).c_str(),
               Figure(reference_ns, r.run).c_str(), ratio, goal, met);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool check_only = argc == 4 && strcmp(argv[3], "--check") == 0;
    if (argc != 3 && !check_only) {
        fprintf(stderr, "usage: time_table LIB.DLL RUNTIME.DLL [--check]\n");
        return 2;
    }
    StandIns stand_ins = {
        {"GlobalAlloc", reinterpret_cast<void*>(StandInGlobalAlloc)},
        {"InvalidateRect", reinterpret_cast<void*>(StandInInvalidateRect)},
        {"MessageBoxA", reinterpret_cast<void*>(StandInMessageBoxA)},
        {"WinExec", reinterpret_cast<void*>(StandInWinExec)},
        {"ExitProcess", reinterpret_cast<void*>(StandInExitProcess)},
    };
    try {
        MappedPe lib = MapPe(argv[1], stand_ins);
        MappedPe runtime = MapPe(argv[2], stand_ins);
        Side shipped = Shipped(lib, runtime), reference = Reference();
        for (const Side* s : {&shipped, &reference}) {
            s->out_init(reinterpret_cast<void*>(kWindow), s->desc);
            s->init_output();
        }
        PlaceTexts();
        std::vector<Row> rows = Rows();
        // From empty, as timed, and from lengths at each limit, where the
        // characters past it are counted, dropped or overwritten.
        const uint32_t lib_starts[] = {0, LIB_STORE_LIMIT - 3, LIB_COUNT_LIMIT - 3, LIB_COUNT_LIMIT - 2,
                                       LIB_COUNT_LIMIT};
        const uint32_t runtime_starts[] = {0, OUTPUT_CAPACITY - 3, OUTPUT_CAPACITY};
        bool agree = true;
        for (const Row& r : rows)
            for (uint32_t start : r.lib ? std::vector<uint32_t>(std::begin(lib_starts), std::end(lib_starts))
                                        : std::vector<uint32_t>(std::begin(runtime_starts), std::end(runtime_starts))) {
                start_length = start;
                agree = Agree(r, shipped, reference) && agree;
            }
        start_length = 0;
        if (!agree) return 1;
        printf("Each of the %zu rows, from empty and from lengths at the limits: the shipped call and its\n"
               "reference leave the same bytes.\n",
               rows.size());
        if (!check_only) {
            printf("\n");
            Time(rows, shipped, reference);
        }
    } catch (const emu::Fault& e) {
        printf("FAIL: %s\n", e.what());
        return 1;
    }
    return 0;
}
