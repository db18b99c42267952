// Makes the seed corpora of the two fuzz targets, corpus/lib and
// corpus/output: short sessions that start the fuzzers at the limits and the
// states worth reaching, each written by the coding that the targets read
// (steps.h).
//
// Usage: fuzz_seeds write|check <corpus folder>
//   write: writes every seed into <folder>/lib and <folder>/output;
//   check: fails unless each of those files holds its seed's bytes (other
//   inputs committed beside them are left alone).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "steps.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The characters of `s` and its zero byte.
Bytes Text(const std::string& s) {
    // The zero byte is appended after the characters, so Text("") is the single byte 0, an empty
    // text that still ends inside its bytes.
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// A seed: steps, each coded as the target reads it.
struct Seed {
    fz::Writer out;
    template <typename Step>
    Seed& operator+(Step s) {
        // Each step is coded into the one writer in call order, and returning *this lets s + a + b
        // append a and then b.
        Code(out, s);
        return *this;
    }
};

namespace lib {

using namespace fz::lib;

// The window travels in the step's value field; desc and fail are left at 0 and false unless
// given.
Step OutInit(uint8_t desc = 0, uint32_t window = 0x1234, bool fail = false) {
    Step s;
    s.op = kOutInit;
    s.desc = desc;
    s.value = window;
    s.fail = fail;
    return s;
}

Step Out(Op op, uint32_t value) {
    Step s;
    s.op = op;
    s.value = value;
    return s;
}

Step Say(uint32_t value, const Bytes& text) {
    Step s = Out(kSay, value);
    s.text = text;
    return s;
}

Step SetLength(uint32_t length, uint8_t desc = 0) {
    Step s = Out(kSetLength, length);
    s.desc = desc;
    return s;
}

Step SetMode(uint32_t mode, uint8_t desc = 0) {
    Step s = Out(kSetMode, mode);
    s.desc = desc;
    return s;
}

Step Constant(ConstantExport which, uint32_t first = 0, uint32_t second = 0, uint32_t third = 0) {
    // The first number goes in value and the other two in args, so Constant(kLibMain, 0x400000, 1,
    // 0) puts 0x400000 in value and 1 and 0 in args.
    Step s = Out(kConstant, first);
    s.which = which;
    s.args[0] = second;
    s.args[1] = third;
    return s;
}

Seed& Constants(Seed& seed) {
    return seed + Constant(kDllTest) + Constant(kLibMain, 0x400000, 1, 0) + Constant(kWep, 7);
}

Seed& EveryOutput(Seed& seed, uint32_t value) {
    // Every output routine is run once with the same value, with "Hi!" as Say's text.
    return seed + Out(kOch, value) + Out(kOht, value) + Out(kOhb, value) + Out(kOhw, value) + Out(kOhd, value) +
           Out(kOin, value) + Say(value, Text("Hi!")) + Out(kNew, value) + Out(kClr, value) + Out(kClx, value);
}

std::vector<std::pair<std::string, Bytes>> Seeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    // The seed's coded bytes are copied out together with the name that becomes its file name.
    auto add = [&](const char* name, Seed& seed) { seeds.emplace_back(name, seed.out.bytes); };
    {
        Seed s;
        // Every output is reached before any OutInit, and then once more right after it.
        EveryOutput(Constants(s), 0x1E41) + Out(kFreshl, 0) + OutInit() + Out(kOch, 0x41);
        add("before_outinit", s);
    }
    {
        Seed s;
        // Lengths are set just under LIB_STORE_LIMIT, so the three characters, the newline and the
        // hex dword step across it; then come LIB_COUNT_LIMIT and a length of exactly
        // LIB_STORE_LIMIT.
        s + SetMode(ByteMode) + OutInit() + SetLength(LIB_STORE_LIMIT - 2) + Out(kOch, 0x41) + Out(kOch, 0x42) +
            Out(kOch, 0x43) + SetLength(LIB_STORE_LIMIT - 1) + Out(kNew, 0) + SetLength(LIB_STORE_LIMIT - 2) +
            Out(kOhd, 0xDEADBEEF) + SetLength(LIB_COUNT_LIMIT - 1) + Out(kOch, 0x44) + Out(kOch, 0x45) +
            Out(kClx, 0) + Out(kFreshl, 0) + SetLength(LIB_STORE_LIMIT) + Out(kFreshl, 0);
        add("byte_limits", s);
    }
    {
        Seed s;
        // The character values have bits set above the low byte, and the lengths sit near
        // LIB_COUNT_LIMIT and two cells short of 2 * LIB_ROW_CELLS, so the newlines start from
        // those points.
        s + OutInit() + Out(kOch, 0xFFFF0741) + SetLength(LIB_COUNT_LIMIT - 2) + Out(kOch, 0x0142) +
            Out(kOch, 0x0243) + SetLength(2 * LIB_ROW_CELLS - 2) + Out(kNew, 0) + Out(kNew, 0) +
            SetLength(LIB_COUNT_LIMIT - 64) + Out(kNew, 0) + SetLength(5) + Out(kNew, 0) + Out(kClr, 0) +
            Out(kFreshl, 0x0700) + Out(kFreshl, 0);
        add("cell_limits", s);
    }
    {
        Seed s;
        // The mode changes between outputs, to 1, 0xFFFFFFFE, ByteMode and 0.
        s + OutInit() + SetMode(1) + Say(0x1E00, Text("Hi!\r\n")) + SetMode(0xFFFFFFFE) + Out(kOhb, 0x1E7F) +
            SetMode(ByteMode) + Out(kOch, 0x41) + SetMode(0) + Out(kOch, 0x42) + Out(kNew, 0);
        add("modes", s);
    }
    {
        Bytes every;
        for (int c = 1; c < 256; c++) every.push_back(static_cast<uint8_t>(c));
        Seed s;
        // The Say text holds the bytes 1 through 255 and no zero byte; the numbers include 0,
        // 2147483648 and 4294967295.
        s + SetMode(ByteMode) + OutInit() + Out(kOht, 10) + Out(kOht, 0xFFFFFFFF) + Out(kOhb, 15) + Out(kOhw, 0) +
            Out(kOhw, 0xABCDEF01) + Out(kOhd, 0xDEADBEEF) + Out(kOhd, 0) + Out(kOin, 0) + Out(kOin, 10) +
            Out(kOin, 2147483648) + Out(kOin, 4294967295) + Say(0x12340000, every);
        add("numbers", s);
    }
    {
        Seed s;
        // OutInit is repeated with descriptors 0, 1 and 0 and a different window each time, and
        // output follows each binding.
        s + OutInit(0, 0x111) + Out(kOch, 0x41) + SetMode(ByteMode, 1) + OutInit(1, 0x222) + Out(kOch, 0x42) +
            Out(kClr, 5) + OutInit(0, 0x333) + Out(kOhd, 1) + Out(kClr, 6);
        add("rebind", s);
    }
    {
        Seed s;
        // The first OutInit is told to fail, so every output and a length near LIB_COUNT_LIMIT
        // meet a failed allocation before a second OutInit.
        EveryOutput(s + OutInit(0, 0x1234, true), 0x0741) + Out(kFreshl, 0) + SetLength(LIB_COUNT_LIMIT - 1) +
            Out(kClx, 0) + OutInit(1) + Out(kOch, 0x41);
        add("failed_alloc", s);
    }
    {
        Seed s;
        // The lengths run from three short of LIB_BLOCK_SIZE up to 0xFFFFFFFF and 0x80000000, with
        // a write after each.
        s + OutInit() + SetLength(LIB_BLOCK_SIZE - 3) + Out(kOch, 0x0141) + SetLength(LIB_BLOCK_SIZE - 2) +
            Out(kOch, 0x0242) + SetLength(LIB_BLOCK_SIZE - 1) + Out(kOch, 0x0343) + SetLength(0xFFFFFFFF) +
            Out(kNew, 0) + Out(kFreshl, 0) + SetLength(0x80000000) + Out(kOin, 99) + SetMode(ByteMode) +
            SetLength(LIB_BLOCK_SIZE) + Out(kNew, 0) + Out(kFreshl, 0);
        add("high_lengths", s);
    }
    return seeds;
}

}  // namespace lib

namespace output {

using namespace fz::output;

Step Init(bool fail = false) {
    Step s;
    s.op = kInit;
    s.fail = fail;
    return s;
}

Step Put(Op op, uint32_t value = 0) {
    Step s;
    s.op = op;
    s.value = value;
    return s;
}

// PutText, PutText2, PutLine or ShowOutput.
Step Texted(Op op, const Bytes& text) {
    Step s = Put(op);
    s.text = text;
    return s;
}

Step Show(const std::string& caption = "Output") {
    return Texted(kShow, Text(caption));
}

Step Line(const std::string& chars) {
    return Texted(kLine, Text(chars));
}

// PutCounted's count, or PutLengthPrefixed's length byte, and the characters.
Step Chars(Op op, int32_t count, const std::string& chars) {
    Step s = Put(op);
    s.count = count;
    s.text.assign(chars.begin(), chars.end());
    return s;
}

Step SetLength(uint32_t length) {
    return Put(kSetLength, length);
}

Seed& Numbers(Seed& seed, uint32_t value) {
    // The same value goes through each hex width and the decimal routine.
    return seed + Put(kHexDigit, value) + Put(kHexByte, value) + Put(kHexWord, value) + Put(kHexDword, value) +
           Put(kDecimal, value);
}

std::vector<std::pair<std::string, Bytes>> Seeds() {
    using namespace std::string_literals;
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto add = [&](const char* name, Seed& seed) { seeds.emplace_back(name, seed.out.bytes); };
    {
        Seed s;
        // Every routine runs before the first Init, a length of 65535 included, and then Init and
        // a show follow.
        Numbers(s + Put(kPutChar, 0x41), 47) + Texted(kText, Text("Hi")) + Line("A\tB") + Show() + Put(kClear) +
            SetLength(65535) + Put(kPutSpace) + Init() + Put(kPutChar, 0x42) + Show();
        add("before_init", s);
    }
    {
        Seed s;
        // The numbers run from 0 to 4294967295, and PutChar gets 321 and 256, values above 255.
        Numbers(Numbers(Numbers(s + Init(), 12345678), 47), 0) + Put(kDecimal, 10) + Put(kDecimal, 4294967295) +
            Put(kPutChar, 321) + Put(kPutChar, 256) + Put(kNewline) + Put(kPutSpace);
        add("numbers", s);
    }
    {
        Seed s;
        // The counts include 0, -1, -2147483648 and 2147483647; the s suffix keeps the zero bytes
        // inside the literal, and the Line texts cover a single TAB, a doubled TAB, a TAB at the
        // end and TABs before other control bytes.
        s + Init() + Texted(kText, Text("")) + Texted(kText, Text("A\tB\r\n")) +
            Texted(kText2, Text("\x80\xC8\xFF")) + Chars(kCounted, 3, "Hello") + Chars(kCounted, 0, "Hello") +
            Chars(kCounted, -1, "Hello") + Chars(kCounted, 5, "Hi\0"s) + Chars(kCounted, 10, "He\x05llo") +
            Chars(kCounted, 5, "\xE9\xFF A\x7F") + Chars(kCounted, -2147483647 - 1, "x") +
            Chars(kCounted, 2147483647, "ab\n") + Chars(kPrefixed, 3, "ABCDE") + Chars(kPrefixed, 0, "ABC") +
            Chars(kPrefixed, 255, "ABC\0"s) + Chars(kPrefixed, 32, std::string(40, 'x')) +
            Chars(kPrefixed, 5, "AB\nDE") + Line("A\tB\t\tD") + Line("\tX") + Line("A\t B") + Line("AB\t") +
            Line("A\t\x01" "B") + Line("AB\r\nDE") + Line("A\x80\xFF\x7F");
        add("texts", s);
    }
    {
        Seed s;
        // Shows come after an empty buffer, after appends, and after a clear.
        s + Init() + Show("empty") + Put(kPutChar, 0x48) + Put(kPutChar, 0x69) + Show("Hi") +
            Texted(kText, Text("more")) + Show("again") + Put(kClear) + Show("cleared") + Texted(kText, Text("new")) +
            Show("new");
        add("show", s);
    }
    {
        Seed s;
        // Lengths from 65533 up to 0xFFFFFFFF are set directly, and each is followed by appends
        // and a show.
        s + Init() + SetLength(65533) + Put(kHexDword, 0xDEADBEEF) + Show() + SetLength(65534) + Put(kNewline) +
            Show() + SetLength(65535) + Show() + SetLength(65536) + Show() + Put(kDecimal, 4294967295) +
            Texted(kText, Text("past")) + Line("past") + Chars(kCounted, 65536, "past\0"s) +
            Chars(kPrefixed, 255, "past\0"s) + SetLength(65530) + Show() + SetLength(65537) + Put(kPutChar, 0x41) +
            Show() + SetLength(0xFFFFFFFF) + Put(kNewline) + Show() + SetLength(0x80000000) + Put(kClear) + Show();
        add("capacity", s);
    }
    {
        Seed s;
        // A failed Init is followed by appends, a show and a clear, then a good Init, and then a
        // failed one again.
        Numbers(s + Init(true) + Put(kPutChar, 0x41), 1) + Texted(kText, Text("x")) + Show() + Put(kClear) + Init() +
            Put(kPutChar, 0x41) + Show() + Init(true) + Show();
        add("failed_alloc", s);
    }
    return seeds;
}

}  // namespace output

bool Write(const std::string& path, const Bytes& bytes) {
    std::error_code error;
    // The error_code form keeps a failed directory creation from throwing; such a failure then
    // shows up as the stream below failing to open or write.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state after the write is the result, so both a failed open and a short write
    // give false.
    return static_cast<bool>(f);
}

// Whether the file holds exactly `bytes`.
bool Holds(const std::string& path, const Bytes& bytes) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    // The extra parentheses make this a variable built from two iterators rather than a function
    // declaration; it reads the whole file, so a longer file never matches.
    Bytes held((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return held == bytes;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly two arguments are accepted, and the mode word must be "check" or "write"; anything
    // else prints the usage and returns 2.
    bool check = argc == 3 && strcmp(argv[1], "check") == 0;
    if (argc != 3 || (!check && strcmp(argv[1], "write") != 0)) {
        fprintf(stderr, "usage: fuzz_seeds write|check <corpus folder>\n");
        return 2;
    }
    int status = 0;
    // Both seed lists are built before any file is touched, so the lib seeds always go to the lib
    // folder first and then the output seeds to the output folder; each file is named after its
    // seed.
    for (auto [folder, seeds] : {std::pair{"lib", lib::Seeds()}, std::pair{"output", output::Seeds()}}) {
        for (const auto& [name, bytes] : seeds) {
            std::string path = std::string(argv[2]) + "/" + folder + "/" + name;
            // A missing or differing file does not stop the loop: every seed is still tried, and
            // the status only records that at least one failed.
            if (check ? !Holds(path, bytes) : !Write(path, bytes)) {
                fprintf(stderr, "fuzz_seeds: %s %s\n", path.c_str(),
                        check ? "does not hold the seed that steps.h makes (fuzz_seeds write remakes it)"
                              : "cannot be written");
                status = 1;
            }
        }
    }
    return status;
}
