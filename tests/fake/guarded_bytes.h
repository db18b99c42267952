// Memory that faults at the first byte past its end, for the tests of
// routines that must not read or write a byte too far.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// `size` bytes whose last one ends a page; the page behind them is not
// mapped, so a routine that reads or writes one byte too far stops the test
// with a fault instead of passing unnoticed.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t size) {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t usable = (size + page - 1) / page * page;
        mapped_ = usable + page;
        base_ = static_cast<uint8_t*>(
            mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) std::abort();
        mprotect(base_ + usable, page, PROT_NONE);
        data_ = base_ + usable - size;
    }
    explicit GuardedBytes(const std::string& bytes) : GuardedBytes(bytes.size()) {
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { munmap(base_, mapped_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    uint8_t* data() const { return data_; }
    const char* text() const { return reinterpret_cast<const char*>(data_); }

private:
    uint8_t* base_;
    uint8_t* data_;
    size_t mapped_;
};
