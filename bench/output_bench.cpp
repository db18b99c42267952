// The output paths of the runtime and of lib, each beside the plainest known
// way of producing the same bytes, measured in the same run over the same
// inputs. After the runs the program prints each pair's two figures and
// their ratio. These are host figures, of the sources built for this
// machine, not of the shipped files: nothing is judged by them, and a busy
// machine must not fail a build.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib.h"
#include "runtime.h"

namespace {

// Every batch stays below the limits of its sink (lib stores bytes only below
// LIB_STORE_LIMIT and cells up to LIB_COUNT_LIMIT; the runtime's buffer holds
// 65,536), and every side
// of a pair resets its position after each batch of the same size, so the
// reset weighs the same on both.
constexpr int kNumbers = 4096;
constexpr int kNumberBatch = 128;  // at most 11 bytes a number: 1,408 bytes
constexpr uint32_t kChars = 1024;  // 1,024 bytes, or 2,048 as cells
constexpr int kRowLength = LIB_ROW_CELLS;
constexpr int kTexts = 24;         // at most 1,920 bytes
constexpr uint32_t kAttribute = 0x0700;

alignas(64) uint8_t plain[0x10000];
alignas(64) uint16_t plainCells[kChars];

// A row of printable text, and the text that the text benchmarks append: the
// row's first characters, as many as the benchmark's argument asks. It is in
// writable storage so that its length is not known where it is used.
const char kRow[] = "  Output of a program: 1234567890 ABCDEF abcdef, ... (the rest of one row) !!!!!";
static_assert(sizeof kRow == kRowLength + 1, "one row of text");
char text[kRowLength + 1];

int SetText(const benchmark::State& state) {
    int length = static_cast<int>(state.range(0));
    std::memcpy(text, kRow, static_cast<size_t>(length));
    text[length] = 0;
    return length;
}

const std::vector<uint32_t>& Values() {
    static const std::vector<uint32_t> values = [] {
        std::mt19937 gen(20261214);
        std::vector<uint32_t> v(kNumbers);
        for (uint32_t& x : v) x = static_cast<uint32_t>(gen());
        return v;
    }();
    return values;
}

struct HexPairs {
    char digits[512];
};

constexpr HexPairs MakeHexPairs() {
    HexPairs t{};
    const char* hex = "0123456789ABCDEF";
    for (int i = 0; i < 256; i++) {
        t.digits[2 * i] = hex[i >> 4];
        t.digits[2 * i + 1] = hex[i & 15];
    }
    return t;
}
constexpr HexPairs kHexPairs = MakeHexPairs();

// One descriptor bound once for the whole run; each benchmark sets its mode.
struct OutDesc desc;

void Bind(uint32_t mode) {
    if (desc.data == nullptr) OutInit(nullptr, &desc);
    desc.mode = mode;
    Clx(0);
}

void SetUpRuntime() {
    if (OutBuf.data == nullptr) InitOutput();
    OutBuf.length = 0;
}

// Seconds per item (number, character or call), shown beside the times and
// used for the ratios.
void PerItem(benchmark::State& state, int64_t items) {
    state.counters["per_item"] = benchmark::Counter(
        static_cast<double>(items),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A pair is only worth comparing when both sides produce the same bytes: after
// its runs, each routine's benchmark checks one batch of its output against
// its baseline's, and marks itself in error when they differ.
void ExpectSame(benchmark::State& state, const uint8_t* got, size_t gotLength, size_t wantLength) {
    if (got == nullptr || gotLength != wantLength || std::memcmp(got, plain, wantLength) != 0)
        state.SkipWithError("the output differs from its baseline's");
}

uint32_t CharAt(uint32_t i) {
    return 'A' + (i & 15);
}

// The baselines, one batch each into `plain`, giving the bytes written.

size_t ToCharsBatch(int first) {
    const std::vector<uint32_t>& values = Values();
    char* p = reinterpret_cast<char*>(plain);
    char* end = p + sizeof plain;
    for (int i = first; i < first + kNumberBatch; i++) {
        p = std::to_chars(p, end, values[i]).ptr;
        *p++ = ' ';
    }
    return static_cast<size_t>(p - reinterpret_cast<char*>(plain));
}

// Two digits a byte from a 256-entry table, then the blank.
size_t HexTableBatch(int first) {
    const std::vector<uint32_t>& values = Values();
    uint8_t* p = plain;
    for (int i = first; i < first + kNumberBatch; i++) {
        uint32_t v = values[i];
        std::memcpy(p, kHexPairs.digits + 2 * (v >> 24), 2);
        std::memcpy(p + 2, kHexPairs.digits + 2 * ((v >> 16) & 0xFF), 2);
        std::memcpy(p + 4, kHexPairs.digits + 2 * ((v >> 8) & 0xFF), 2);
        std::memcpy(p + 6, kHexPairs.digits + 2 * (v & 0xFF), 2);
        p[8] = ' ';
        p += 9;
    }
    return static_cast<size_t>(p - plain);
}

// A caller hands over one character a call; the store loop takes its
// characters one at a time too (the barrier keeps each in a register of its
// own), so it measures a store per character rather than a vector fill.
size_t ByteStoreBatch() {
    uint32_t length = 0;
    for (uint32_t i = 0; i < kChars; i++) {
        uint32_t c = CharAt(i);
        benchmark::DoNotOptimize(c);
        plain[length++] = static_cast<uint8_t>(c);
    }
    return length;
}

size_t CellStoreBatch() {
    uint32_t length = 0;
    for (uint32_t i = 0; i < kChars; i++) {
        uint32_t c = kAttribute | CharAt(i);
        benchmark::DoNotOptimize(c);
        plainCells[length++] = static_cast<uint16_t>(c);
    }
    return 2 * length;
}

size_t StrlenMemcpyBatch() {
    uint8_t* p = plain;
    for (int r = 0; r < kTexts; r++) {
        const char* t = text;
        benchmark::DoNotOptimize(t);
        size_t n = std::strlen(t);
        std::memcpy(p, t, n);
        p += n;
    }
    return static_cast<size_t>(p - plain);
}

// Numbers: each routine appends the same random values, batch by batch, into
// the runtime's buffer or lib's descriptor (ByteMode); `baseline` writes one
// batch the plain way.
template <uint32_t (*Put)(uint32_t), bool kLib>
void Numbers(benchmark::State& state, size_t (*baseline)(int)) {
    if (kLib)
        Bind(ByteMode);
    else
        SetUpRuntime();
    auto reset = [] {
        if (kLib)
            Clx(0);
        else
            OutBuf.length = 0;
    };
    const std::vector<uint32_t>& values = Values();
    for (auto _ : state) {
        for (int b = 0; b < kNumbers; b += kNumberBatch) {
            reset();
            for (int i = b; i < b + kNumberBatch; i++) Put(values[i]);
        }
    }
    PerItem(state, kNumbers);
    reset();
    for (int i = 0; i < kNumberBatch; i++) Put(values[i]);
    ExpectSame(state, kLib ? desc.data : OutBuf.data, kLib ? desc.length : OutBuf.length, baseline(0));
}

void NumberBaseline(benchmark::State& state, size_t (*batch)(int)) {
    for (auto _ : state) {
        for (int b = 0; b < kNumbers; b += kNumberBatch) {
            batch(b);
            benchmark::ClobberMemory();
        }
    }
    PerItem(state, kNumbers);
}

void BM_PutDecimal(benchmark::State& state) {
    Numbers<PutDecimal, false>(state, ToCharsBatch);
}

void BM_Oin(benchmark::State& state) {
    Numbers<Oin, true>(state, ToCharsBatch);
}

void BM_ToChars(benchmark::State& state) {
    NumberBaseline(state, ToCharsBatch);
}

void BM_PutHexDword(benchmark::State& state) {
    Numbers<PutHexDword, false>(state, HexTableBatch);
}

void BM_Ohd(benchmark::State& state) {
    Numbers<Ohd, true>(state, HexTableBatch);
}

void BM_HexTable(benchmark::State& state) {
    NumberBaseline(state, HexTableBatch);
}

// Single characters.

void BM_PutChar(benchmark::State& state) {
    SetUpRuntime();
    for (auto _ : state) {
        OutBuf.length = 0;
        for (uint32_t i = 0; i < kChars; i++) PutChar(CharAt(i));
    }
    PerItem(state, kChars);
    ExpectSame(state, OutBuf.data, OutBuf.length, ByteStoreBatch());
}

void BM_Och(benchmark::State& state, uint32_t mode) {
    Bind(mode);
    uint32_t attribute = mode == ByteMode ? 0 : kAttribute;
    for (auto _ : state) {
        Clx(0);
        for (uint32_t i = 0; i < kChars; i++) Och(attribute | CharAt(i));
    }
    PerItem(state, kChars);
    size_t want = mode == ByteMode ? ByteStoreBatch() : CellStoreBatch();
    if (mode != ByteMode) std::memcpy(plain, plainCells, want);
    ExpectSame(state, desc.data, desc.length, want);
}

void BM_ByteStore(benchmark::State& state) {
    for (auto _ : state) {
        ByteStoreBatch();
        benchmark::ClobberMemory();
    }
    PerItem(state, kChars);
}

void BM_CellStore(benchmark::State& state) {
    for (auto _ : state) {
        CellStoreBatch();
        benchmark::ClobberMemory();
    }
    PerItem(state, kChars);
}

// Filling from empty, against memset of the bytes that the fill stores:
// 65,536 for ClearOutput, LIB_STORE_LIMIT for Freshl in ByteMode (it counts
// on to LIB_COUNT_LIMIT without storing), LIB_COUNT_LIMIT for Freshl in
// CellMode, whose cells are a blank and a zero attribute. The benchmarks'
// names carry the limits as text.
#define TEXT(x) #x
#define NUMBER(x) TEXT(x)

void BM_ClearOutput(benchmark::State& state) {
    SetUpRuntime();
    for (auto _ : state) {
        ClearOutput(&OutBuf);
        benchmark::ClobberMemory();
    }
    PerItem(state, 1);
    std::memset(plain, ' ', OUTPUT_CAPACITY);
    ExpectSame(state, OutBuf.data, OutBuf.length == 0 ? OUTPUT_CAPACITY : 0, OUTPUT_CAPACITY);
}

void BM_Freshl(benchmark::State& state, uint32_t mode) {
    Bind(mode);
    for (auto _ : state) {
        Clx(0);
        Freshl(0);
    }
    PerItem(state, 1);
    size_t stored = mode == ByteMode ? LIB_STORE_LIMIT : LIB_COUNT_LIMIT;
    std::memset(plain, ' ', stored);
    if (mode != ByteMode)
        for (size_t i = 1; i < stored; i += 2) plain[i] = 0;
    ExpectSame(state, desc.data, desc.length == LIB_COUNT_LIMIT ? stored : 0, stored);
}

void BM_Memset(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        uint8_t* p = plain;
        benchmark::DoNotOptimize(p);
        std::memset(p, ' ', size);
        benchmark::ClobberMemory();
    }
    PerItem(state, 1);
}

// Texts of a short word and of a whole 80-character row, 24 of them a batch.

void BM_PutText(benchmark::State& state) {
    int length = SetText(state);
    SetUpRuntime();
    for (auto _ : state) {
        OutBuf.length = 0;
        for (int r = 0; r < kTexts; r++) {
            const char* t = text;
            benchmark::DoNotOptimize(t);
            PutText(t);
        }
    }
    PerItem(state, kTexts * length);
    ExpectSame(state, OutBuf.data, OutBuf.length, StrlenMemcpyBatch());
}

void BM_Say(benchmark::State& state) {
    int length = SetText(state);
    Bind(ByteMode);
    for (auto _ : state) {
        Clx(0);
        for (int r = 0; r < kTexts; r++) {
            const char* t = text;
            benchmark::DoNotOptimize(t);
            Say(0, t);
        }
    }
    PerItem(state, kTexts * length);
    ExpectSame(state, desc.data, desc.length, StrlenMemcpyBatch());
}

void BM_StrlenMemcpy(benchmark::State& state) {
    int length = SetText(state);
    for (auto _ : state) {
        StrlenMemcpyBatch();
        benchmark::ClobberMemory();
    }
    PerItem(state, kTexts * length);
}

// For scale: a call per character to a routine that does nothing, out of line
// as the routines measured here are. A routine that takes one character or one
// number a call can cost no less.
__attribute__((noipa)) uint32_t Nothing(uint32_t value) {
    return value;
}

void BM_EmptyCall(benchmark::State& state) {
    for (auto _ : state)
        for (uint32_t i = 0; i < kChars; i++) Nothing(CharAt(i));
    PerItem(state, kChars);
}

BENCHMARK(BM_PutDecimal);
BENCHMARK(BM_Oin);
BENCHMARK(BM_ToChars);
BENCHMARK(BM_PutHexDword);
BENCHMARK(BM_Ohd);
BENCHMARK(BM_HexTable);
BENCHMARK(BM_PutChar);
BENCHMARK_CAPTURE(BM_Och, byte, ByteMode);
BENCHMARK_CAPTURE(BM_Och, cell, 0u);
BENCHMARK(BM_ByteStore);
BENCHMARK(BM_CellStore);
BENCHMARK(BM_ClearOutput);
BENCHMARK_CAPTURE(BM_Freshl, byte, ByteMode);
BENCHMARK_CAPTURE(BM_Freshl, cell, 0u);
BENCHMARK(BM_Memset)->Arg(0x10000)->Arg(LIB_STORE_LIMIT)->Arg(LIB_COUNT_LIMIT);
BENCHMARK(BM_PutText)->Arg(8)->Arg(kRowLength);
BENCHMARK(BM_Say)->Arg(8)->Arg(kRowLength);
BENCHMARK(BM_StrlenMemcpy)->Arg(8)->Arg(kRowLength);
BENCHMARK(BM_EmptyCall);

struct Pair {
    const char* routine;
    const char* baseline;
    const char* per;
};

const Pair kPairs[] = {
    {"BM_PutDecimal", "BM_ToChars", "number"},
    {"BM_Oin", "BM_ToChars", "number"},
    {"BM_PutHexDword", "BM_HexTable", "number"},
    {"BM_Ohd", "BM_HexTable", "number"},
    {"BM_PutChar", "BM_ByteStore", "character"},
    {"BM_Och/byte", "BM_ByteStore", "character"},
    {"BM_Och/cell", "BM_CellStore", "character"},
    {"BM_ClearOutput", "BM_Memset/65536", "call"},
    {"BM_Freshl/byte", "BM_Memset/" NUMBER(LIB_STORE_LIMIT), "call"},
    {"BM_Freshl/cell", "BM_Memset/" NUMBER(LIB_COUNT_LIMIT), "call"},
    {"BM_PutText/8", "BM_StrlenMemcpy/8", "character"},
    {"BM_PutText/" NUMBER(LIB_ROW_CELLS), "BM_StrlenMemcpy/" NUMBER(LIB_ROW_CELLS), "character"},
    {"BM_Say/8", "BM_StrlenMemcpy/8", "character"},
    {"BM_Say/" NUMBER(LIB_ROW_CELLS), "BM_StrlenMemcpy/" NUMBER(LIB_ROW_CELLS), "character"},
};

// Prints as usual and keeps each benchmark's nanoseconds per item: the median
// when the runs are repeated, else the one run.
class PairReporter : public benchmark::ConsoleReporter {
public:
    PairReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    std::map<std::string, double> perItem;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            auto counter = run.counters.find("per_item");
            if (counter == run.counters.end()) continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            std::string name = run.run_name.str();
            if (median || medians.count(name) == 0) perItem[name] = counter->second.value * 1e9;
            if (median) medians[name] = true;
        }
    }

private:
    std::map<std::string, bool> medians;
};

std::string Bare(const char* name) {
    return std::string(name).substr(3);  // without "BM_"
}

// The empty call beside the baselines of the routines that take one
// character or one number a call.
const Pair kScale[] = {
    {"BM_EmptyCall", "BM_ByteStore", "character"},
    {"BM_EmptyCall", "BM_CellStore", "character"},
    {"BM_EmptyCall", "BM_HexTable", "number"},
    {"BM_EmptyCall", "BM_ToChars", "number"},
};

// One table of pairs, each routine's figure beside its baseline's.
template <size_t N>
void PrintTable(const PairReporter& reporter, const char* first, const Pair (&pairs)[N]) {
    std::printf("| %s | ns | Baseline | ns | Per | Ratio |\n", first);
    std::printf("|---|---:|---|---:|---|---:|\n");
    for (const Pair& pair : pairs) {
        auto r = reporter.perItem.find(pair.routine);
        auto b = reporter.perItem.find(pair.baseline);
        if (r == reporter.perItem.end() || b == reporter.perItem.end()) continue;
        std::printf("| %s | %.3f | %s | %.3f | %s | %.2f |\n", Bare(pair.routine).c_str(), r->second,
                    Bare(pair.baseline).c_str(), b->second, pair.per, r->second / b->second);
    }
}

void PrintPairs(const PairReporter& reporter) {
    std::printf("\n");
    PrintTable(reporter, "Routine", kPairs);
    std::printf("\nFor scale, a call that does nothing, against the same baselines:\n\n");
    PrintTable(reporter, "Call", kScale);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintPairs(reporter);
    benchmark::Shutdown();
    return 0;
}
