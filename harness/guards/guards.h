// Guards for the tests of routines that must not read or write a byte too
// far: guard bytes on both sides of a block, checked after the fact, and bytes
// that end right before an unmapped page, where a read one too far faults.
// The recording fake hands out every block between guard bytes; the fuzz
// targets lay out theirs with the same routines.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace guards {

constexpr uint8_t kGuardByte = 0xA5;

// Fills the `guard` bytes before `block` and the `guard` bytes after its
// `size` bytes with kGuardByte.
inline void Lay(uint8_t* block, size_t size, size_t guard) {
    std::memset(block - guard, kGuardByte, guard);
    std::memset(block + size, kGuardByte, guard);
}

// The first guard byte that no longer holds kGuardByte, as an offset from
// the block's first byte (negative before the block, `size` and above after
// it), in `at`; false when every guard byte is intact. Eight bytes a turn
// while they hold; guards that a sanitizer keeps poisoned are read as they
// are.
__attribute__((no_sanitize("address", "undefined"))) inline bool FirstSpoiled(const uint8_t* block, size_t size, size_t guard,
                                                                 long long* at) {
    typedef uint64_t __attribute__((may_alias, aligned(1))) Word;
    const uint64_t eight = 0x0101010101010101u * kGuardByte;
    const uint8_t* sides[2] = {block - guard, block + size};
    for (const uint8_t* side : sides) {
        size_t i = 0;
        while (i + 8 <= guard && *reinterpret_cast<const Word*>(side + i) == eight) i += 8;
        for (; i < guard; i++) {
            if (side[i] == kGuardByte) continue;
            *at = static_cast<long long>(side - block) + static_cast<long long>(i);
            return true;
        }
    }
    return false;
}

// Every guard byte that no longer holds kGuardByte, as offsets from the
// block's first byte, in order.
inline std::vector<long long> Spoiled(const uint8_t* block, size_t size, size_t guard) {
    std::vector<long long> spoiled;
    const long long g = static_cast<long long>(guard);
    const long long n = static_cast<long long>(size);
    for (long long i = -g; i < n + g; i++) {
        if (i == 0) i = n;
        if (block[i] != kGuardByte) spoiled.push_back(i);
    }
    return spoiled;
}

// The offsets at which the block's `before.size()` bytes differ from `before`.
inline std::vector<size_t> Changed(const uint8_t* block, const std::vector<uint8_t>& before) {
    std::vector<size_t> changed;
    for (size_t i = 0; i < before.size(); i++)
        if (block[i] != before[i]) changed.push_back(i);
    return changed;
}

// "3 byte(s) at -1, 0, 5": a count and the first eight offsets.
template <typename T>
std::string Describe(const std::vector<T>& offsets) {
    std::ostringstream out;
    out << offsets.size() << " byte(s)";
    for (size_t i = 0; i < offsets.size() && i < 8; i++) out << (i == 0 ? " at " : ", ") << offsets[i];
    if (offsets.size() > 8) out << ", ...";
    return out.str();
}

// `size` bytes whose last one ends a page; the page behind them is not
// mapped, so a routine that reads or writes one byte too far stops the test
// with a fault instead of passing unnoticed.
class PageEndBytes {
public:
    explicit PageEndBytes(size_t size) {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t usable = (size + page - 1) / page * page;
        mapped_ = usable + page;
        base_ = static_cast<uint8_t*>(
            mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) std::abort();
        mprotect(base_ + usable, page, PROT_NONE);
        data_ = base_ + usable - size;
    }
    explicit PageEndBytes(const std::string& bytes) : PageEndBytes(bytes.size()) {
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~PageEndBytes() { munmap(base_, mapped_); }
    PageEndBytes(const PageEndBytes&) = delete;
    PageEndBytes& operator=(const PageEndBytes&) = delete;

    uint8_t* data() const { return data_; }
    const char* text() const { return reinterpret_cast<const char*>(data_); }

private:
    uint8_t* base_;
    uint8_t* data_;
    size_t mapped_;
};

}  // namespace guards
