#include "support.h"

#include <sanitizer/asan_interface.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guards.h"
#include "platform.h"

namespace fz {

Platform platform;

uint8_t Reader::U8() {
    if (n == 0) return 0;
    n--;
    return *p++;
}

uint32_t Reader::U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
}

std::vector<uint8_t> Reader::Bytes(size_t count) {
    size_t k = count < n ? count : n;
    std::vector<uint8_t> out(p, p + k);
    p += k;
    n -= k;
    return out;
}

std::vector<uint8_t> Reader::Text() {
    const void* zero = memchr(p, 0, n);
    size_t k = zero != nullptr ? static_cast<const uint8_t*>(zero) - p + 1 : n;
    std::vector<uint8_t> out = Bytes(k);
    if (zero == nullptr) out.push_back(0);
    return out;
}

void Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("invariant broken: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    abort();
}

Exact::Exact(const std::vector<uint8_t>& from) : bytes(new uint8_t[from.size()]), size(from.size()), original(from) {
    if (size != 0) memcpy(bytes, from.data(), size);
}

Exact::~Exact() {
    if (size != 0 && memcmp(bytes, original.data(), size) != 0) Fail("a text was written to");
    delete[] bytes;
}

namespace {

// Blocks with their guards (laid out and checked as the tests' fake does), base pointing at the first guard byte. They are
// kept from input to input and handed out again, as a fresh allocation per
// input would pass through the sanitizer's quarantine and slow every run.
struct Held {
    uint8_t* base;
    size_t size;
};
std::vector<Held>& held = *new std::vector<Held>;  // outlives the exit-time leak check
size_t used;  // blocks handed out in this input

uint8_t* Inner(const Held& h) {
    return h.base + kGuard;
}

}  // namespace

// One pattern, read from a different start for each block.
void Fill(uint32_t serial, uint8_t* out, size_t size) {
    static std::vector<uint8_t>& pattern = *new std::vector<uint8_t>;
    size_t start = serial % 251;
    if (pattern.size() < start + size) {
        size_t old = pattern.size();
        pattern.resize(start + size);
        for (size_t i = old; i < pattern.size(); i++) pattern[i] = static_cast<uint8_t>(0xA7 + i * 13 + (i >> 8));
    }
    memcpy(out, pattern.data() + start, size);
}

void CompareBytes(const char* after, const uint8_t* real, const uint8_t* model, size_t from, size_t to) {
    if (from >= to || memcmp(real + from, model + from, to - from) == 0) return;
    while (real[from] == model[from]) from++;
    Fail("after %s: byte %zu of the block is %02X, expected %02X", after, from, real[from], model[from]);
}

void BeginInput() {
    used = 0;
    platform = Platform{};
}

void CheckGuards() {
    for (size_t k = 0; k < used; k++) {
        const Held& h = held[k];
        uint8_t* block = Inner(h);
        ASAN_UNPOISON_MEMORY_REGION(h.base, kGuard);
        ASAN_UNPOISON_MEMORY_REGION(block + h.size, kGuard);
        long long at;
        if (guards::FirstSpoiled(block, h.size, kGuard, &at))
            Fail("byte written at offset %lld of a %zu-byte block", at, h.size);
        ASAN_POISON_MEMORY_REGION(h.base, kGuard);
        ASAN_POISON_MEMORY_REGION(block + h.size, kGuard);
    }
}

}  // namespace fz

using fz::platform;

// The guards are also poisoned, so that the sanitizer stops at the very store
// that reaches one; the byte check above still holds where it cannot.
void* GlobalAlloc(uint32_t flags, size_t size) {
    uint32_t serial = static_cast<uint32_t>(platform.allocs.size());
    if (platform.failNextAlloc) {
        platform.failNextAlloc = false;
        platform.allocs.push_back({flags, size, nullptr, serial});
        return nullptr;
    }
    if (fz::used == fz::held.size()) fz::held.push_back({nullptr, 0});
    fz::Held& h = fz::held[fz::used++];
    if (h.size != size) {
        if (h.base != nullptr) {
            ASAN_UNPOISON_MEMORY_REGION(h.base, h.size + 2 * fz::kGuard);
            free(h.base);
        }
        h.base = static_cast<uint8_t*>(malloc(size + 2 * fz::kGuard));
        if (h.base == nullptr) fz::Fail("out of memory for a %zu-byte block", size);
        h.size = size;
    }
    uint8_t* block = fz::Inner(h);
    ASAN_UNPOISON_MEMORY_REGION(h.base, size + 2 * fz::kGuard);
    guards::Lay(block, size, fz::kGuard);
    fz::Fill(serial, block, size);
    ASAN_POISON_MEMORY_REGION(h.base, fz::kGuard);
    ASAN_POISON_MEMORY_REGION(block + size, fz::kGuard);
    platform.allocs.push_back({flags, size, block, serial});
    return block;
}

int32_t InvalidateRect(void* window, const void* rect, int32_t erase) {
    platform.repaints.push_back({window, rect, erase});
    return 1;
}

// A text inside one of the blocks is read no further than that block's end,
// so a text that fails to end there is recorded as such instead of read on.
int32_t MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type) {
    fz::Box box{owner, text, {}, true, caption, type};
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    size_t limit = SIZE_MAX;
    for (size_t i = 0; i < fz::used; i++) {
        const fz::Held& h = fz::held[i];
        const uint8_t* inner = fz::Inner(h);
        if (t >= inner && t < inner + h.size) limit = static_cast<size_t>(inner + h.size - t);
    }
    size_t k = 0;
    while (k < limit && t[k] != 0) k++;
    box.terminated = k < limit;
    box.text.assign(text, k);
    platform.boxes.push_back(box);
    return IDOK;
}
