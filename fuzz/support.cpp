#include "support.h"

#include <sanitizer/asan_interface.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "guards.h"
#include "platform.h"

namespace fz {

Platform platform;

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

// Each on the heap, so that it stays where it is while more are added. They
// outlive the exit-time leak check.
std::vector<Held*>& held = *new std::vector<Held*>;
size_t used;         // blocks handed out in this input
Held* opened;        // the block that OpenForStep opened, if any
size_t openFrom, openTo;

}  // namespace

// One pattern, read from a different start for each block.
void Fill(size_t slot, uint8_t* out, size_t from, size_t to) {
    static std::vector<uint8_t>& pattern = *new std::vector<uint8_t>;
    size_t start = slot % 251;
    if (pattern.size() < start + to) {
        size_t old = pattern.size();
        pattern.resize(start + to);
        for (size_t i = old; i < pattern.size(); i++) pattern[i] = static_cast<uint8_t>(0xA7 + i * 13 + (i >> 8));
    }
    memcpy(out + from, pattern.data() + start + from, to - from);
}

namespace {

size_t Down8(size_t n) {
    return n & ~size_t{7};
}
size_t Up8(size_t n) {
    return (n + 7) & ~size_t{7};
}

}  // namespace

Held* HeldSlot(long slot) {
    return slot >= 0 && static_cast<size_t>(slot) < used ? held[slot] : nullptr;
}

// The blocks are poisoned, so the sanitizer must not look at the reads of
// these three: it would stop at the first and name this harness instead of
// the byte that differs.

// Whether a[0, n) and b[0, n) differ, eight bytes a turn.
__attribute__((no_sanitize("address", "undefined"))) static bool Differ(const uint8_t* a, const uint8_t* b, size_t n) {
    typedef uint64_t __attribute__((may_alias, aligned(1))) Word;
    uint64_t diff = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) diff |= *reinterpret_cast<const Word*>(a + i) ^ *reinterpret_cast<const Word*>(b + i);
    for (; i < n; i++) diff |= a[i] ^ b[i];
    return diff != 0;
}

// The first offset where a and b differ; they do, somewhere.
__attribute__((no_sanitize("address"))) static size_t FirstDifference(const uint8_t* a, const uint8_t* b) {
    size_t i = 0;
    while (a[i] == b[i]) i++;
    return i;
}

__attribute__((no_sanitize("address"))) static uint8_t Peek(const uint8_t* at) {
    return *at;
}

void CompareBytes(const char* after, const uint8_t* real, const uint8_t* model, size_t from, size_t to) {
    if (from >= to || !Differ(real + from, model + from, to - from)) return;
    size_t at = from + FirstDifference(real + from, model + from);
    Fail("%s: byte %zu of the block is %02X, expected %02X", after, at, Peek(real + at), model[at]);
}

std::pair<size_t, size_t> StepRange(size_t size, uint64_t length, uint64_t width, uint64_t touchedFrom,
                                    uint64_t touchedTo) {
    constexpr uint64_t margin = 16;
    uint64_t from = length;
    uint64_t to = length + width;
    if (touchedFrom < touchedTo) {
        from = std::min(from, touchedFrom);
        to = std::max(to, touchedTo);
    }
    from = from > margin ? from - margin : 0;
    to = std::min<uint64_t>(to + margin, size);
    return {static_cast<size_t>(std::min<uint64_t>(from, to)), static_cast<size_t>(to)};
}

void BeginInput() {
    for (size_t k = 0; k < used; k++) {
        Held& h = *held[k];
        for (auto [from, to] : h.stored) {
            ASAN_UNPOISON_MEMORY_REGION(h.block() + from, to - from);
            Fill(k, h.block(), from, to);
            ASAN_POISON_MEMORY_REGION(h.block() + Down8(from), std::min(Up8(to), h.size) - Down8(from));
            Fill(k, h.model.data(), from, to);
        }
        h.stored.clear();
    }
    used = 0;
    platform.failNextAlloc = false;
}

void OpenForStep(Held* h, size_t from, size_t to) {
    CloseStep();
    if (h == nullptr || from >= to) return;
    h->Stored(from, to);
    opened = h;
    openFrom = Down8(from);
    openTo = std::min(Up8(to), h->size);
    ASAN_UNPOISON_MEMORY_REGION(h->block() + openFrom, openTo - openFrom);
}

void CloseStep() {
    if (opened != nullptr) ASAN_POISON_MEMORY_REGION(opened->block() + openFrom, openTo - openFrom);
    opened = nullptr;
}

// The guards are also poisoned, so that the sanitizer stops at the very store
// that reaches one; this check still holds where it cannot.
void CheckGuardsOf(const Held& h) {
    long long at;
    if (guards::FirstSpoiled(h.block(), h.size, kGuard, &at))
        Fail("byte written at offset %lld of a %zu-byte block", at, h.size);
}

void EndInput() {
    CloseStep();
    for (size_t k = 0; k < used; k++) CheckGuardsOf(*held[k]);
    platform.allocs.clear();
    platform.repaints.clear();
    platform.boxes.clear();
}

}  // namespace fz

using fz::platform;

void* GlobalAlloc(uint32_t flags, size_t size) {
    if (platform.failNextAlloc) {
        platform.failNextAlloc = false;
        platform.allocs.push_back({flags, size, 0, -1});
        return nullptr;
    }
    size_t slot = fz::used++;
    if (slot == fz::held.size()) fz::held.push_back(new fz::Held{nullptr, 0, {}, {}});
    fz::Held& h = *fz::held[slot];
    if (h.size != size) {
        if (h.base != nullptr) {
            ASAN_UNPOISON_MEMORY_REGION(h.base, h.size + 2 * fz::kGuard);
            free(h.base);
        }
        h.base = static_cast<uint8_t*>(malloc(size + 2 * fz::kGuard));
        if (h.base == nullptr) fz::Fail("out of memory for a %zu-byte block", size);
        h.size = size;
        h.model.resize(size);
        guards::Lay(h.block(), size, fz::kGuard);
        fz::Fill(slot, h.block(), 0, size);
        fz::Fill(slot, h.model.data(), 0, size);
        h.stored.clear();
        ASAN_POISON_MEMORY_REGION(h.base, size + 2 * fz::kGuard);
    }
    platform.allocs.push_back({flags, size, reinterpret_cast<uintptr_t>(h.block()), static_cast<long>(slot)});
    return h.block();
}

int32_t InvalidateRect(void* window, const void* rect, int32_t erase) {
    platform.repaints.push_back({reinterpret_cast<uintptr_t>(window), reinterpret_cast<uintptr_t>(rect), erase});
    return 1;
}

// The text up to its zero byte, read no further than `limit` bytes. A text
// in a block is read here although the block is poisoned.
__attribute__((no_sanitize("address"))) static std::string ReadText(const char* text, size_t limit) {
    size_t k = 0;
    while (k < limit && text[k] != 0) k++;
    std::string read(k, '\0');
    for (size_t i = 0; i < k; i++) read[i] = text[i];
    return read;
}

// A text inside one of the blocks is read no further than that block's end,
// so a text that fails to end there is recorded as such instead of read on.
int32_t MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type) {
    fz::Box box{reinterpret_cast<uintptr_t>(owner), reinterpret_cast<uintptr_t>(text), {}, true, caption, type};
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    size_t limit = SIZE_MAX;
    for (size_t i = 0; i < fz::used; i++) {
        const fz::Held& h = *fz::held[i];
        const uint8_t* inner = h.block();
        if (t >= inner && t < inner + h.size) limit = static_cast<size_t>(inner + h.size - t);
    }
    box.text = ReadText(text, limit);
    box.terminated = box.text.size() < limit;
    platform.boxes.push_back(box);
    return IDOK;
}
