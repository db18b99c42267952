// The fuzzer's bytes as a sequence of steps, each an opcode byte (taken
// modulo the number of steps) and then its operands. Each target states its
// steps' operands once, in a function over a Coder (lib_steps.h,
// output_steps.h): a Reader takes them from an input, a Writer puts them into
// a seed. Every operand is coded the same way, whichever the direction: what
// the step holds is made into the coded form, coded, and read back from it,
// so a Writer leaves a step as a Reader would find it in the bytes written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

namespace fz {

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
struct Reader {
    const uint8_t* p;
    size_t n;

    bool More() const { return n != 0; }
    void U8(uint8_t& v) {
        v = 0;
        if (n == 0) return;
        n--;
        v = *p++;
    }
    void U32(uint32_t& v) {  // little-endian
        v = 0;
        for (int i = 0; i < 4; i++) {
            uint8_t b;
            U8(b);
            v |= static_cast<uint32_t>(b) << (8 * i);
        }
    }
    // At most `count` bytes, fewer at the end.
    void Bytes(std::vector<uint8_t>& v, size_t count) {
        size_t k = count < n ? count : n;
        v.assign(p, p + k);
        p += k;
        n -= k;
    }
    // The bytes up to and including the first zero byte; when the input ends
    // first, what is left with a zero byte added, so every text ends within
    // the bytes handed over.
    void Text(std::vector<uint8_t>& v) {
        const void* zero = memchr(p, 0, n);
        size_t k = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) + 1 : n;
        Bytes(v, k);
        if (zero == nullptr) v.push_back(0);
    }
};

// Writes the bytes that a Reader takes back as the same operands.
struct Writer {
    std::vector<uint8_t> bytes;

    void U8(uint8_t& v) { bytes.push_back(v); }
    void U32(uint32_t& v) {
        for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The first `count` of the bytes, all there are when fewer.
    void Bytes(std::vector<uint8_t>& v, size_t count) {
        if (v.size() > count) v.resize(count);
        bytes.insert(bytes.end(), v.begin(), v.end());
    }
    // The bytes up to the first zero byte, then a zero byte.
    void Text(std::vector<uint8_t>& v) {
        v.resize(std::find(v.begin(), v.end(), 0) - v.begin());
        v.push_back(0);
        bytes.insert(bytes.end(), v.begin(), v.end());
    }
};

// The position of `value` in `table`, or its size when it is not there.
template <typename T, size_t N>
size_t IndexOf(const T (&table)[N], T value) {
    size_t i = 0;
    while (i < N && table[i] != value) i++;
    return i;
}

}  // namespace fz

// An X-macro table of steps, X(Op, "name"), as the enumeration Op (kOp for
// each, then kOpCount) and the names that failures report, kOpNames.
#define FZ_OP(op, name) k##op,
#define FZ_NAME(op, name) name,
#define FZ_VALUE(value) value,
