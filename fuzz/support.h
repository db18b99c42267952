// What both fuzz targets share: a reader over the fuzzer's bytes, a failure
// report that libFuzzer catches, and the platform that the code under test
// sees: guarded blocks from GlobalAlloc and a record of every call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fz {

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
struct Reader {
    const uint8_t* p;
    size_t n;

    bool More() const { return n != 0; }
    uint8_t U8();
    uint32_t U32();  // little-endian
    std::vector<uint8_t> Bytes(size_t count);  // at most count, fewer at the end
    // The bytes up to and including the first zero byte; when the input ends
    // first, what is left with a zero byte added, so every text ends within
    // the bytes handed over.
    std::vector<uint8_t> Text();
};

// Reports a broken invariant and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define FZ_CHECK(cond, ...)                 \
    do {                                    \
        if (!(cond)) ::fz::Fail(__VA_ARGS__); \
    } while (0)

// A copy of the bytes in a heap block of exactly their size, so that the
// sanitizer reports any read past them. The routines only read their texts:
// when the copy goes, it must still hold the bytes it was made from.
struct Exact {
    uint8_t* bytes;
    size_t size;
    std::vector<uint8_t> original;
    explicit Exact(const std::vector<uint8_t>& from);
    ~Exact();
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
    const char* text() const { return reinterpret_cast<const char*>(bytes); }
};

constexpr size_t kGuard = 64;  // guard bytes on each side of a block

struct Alloc {
    uint32_t flags;
    size_t size;
    uint8_t* block;   // null when the allocation was made to fail
    uint32_t serial;  // the block's number in this input, for its fill
};

struct Repaint {
    void* window;
    const void* rect;
    int32_t erase;
};

struct Box {
    void* owner;
    const char* address;  // where the text was read from
    std::string text;     // up to its zero byte, or up to its block's end
    bool terminated;      // a zero byte was found inside the block (or text)
    std::string caption;
    uint32_t type;
};

struct Platform {
    std::vector<Alloc> allocs;
    std::vector<Repaint> repaints;
    std::vector<Box> boxes;
    bool failNextAlloc = false;
};

extern Platform platform;

// Writes into `out` the `size` bytes that block number `serial` holds when
// GlobalAlloc hands it out: a fill that is neither blanks nor zeros and that
// differs from block to block.
void Fill(uint32_t serial, uint8_t* out, size_t size);

// Fails unless real[from, to) equals model[from, to), naming the first byte
// that differs.
void CompareBytes(const char* after, const uint8_t* real, const uint8_t* model, size_t from, size_t to);

// Forgets every call, takes back the blocks of the previous input and lets
// the next allocation succeed.
void BeginInput();

// Fails unless the guard bytes around every block of this input are as
// GlobalAlloc left them.
void CheckGuards();

}  // namespace fz
