// Helpers shared by the runtime's tests: literal bytes, the buffer's contents,
// memory that faults at the first byte past its end, and the usual fixture.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "runtime.h"

// Bytes written as a literal, embedded zero bytes included (the literal's own
// terminator is left off).
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// The bytes appended since the length was last set to 0.
inline std::string Appended() {
    return std::string(reinterpret_cast<const char*>(OutBuf.data), OutBuf.length);
}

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

// The platform never frees a block, but the fake forgets the blocks that it
// handed out when it is reset and when the program ends; they are kept
// reachable here so that a leak checker does not report them.
inline void KeepBlocks() {
    static std::vector<void*>* kept = new std::vector<void*>;
    kept->insert(kept->end(), fake::platform.blocks.begin(), fake::platform.blocks.end());
}

inline void ResetPlatform() {
    KeepBlocks();
    fake::Reset();
}

// A fresh fake and a freshly set-up buffer for each test: the runtime's
// records are process-wide.
class Output : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        InitOutput();
    }
    void TearDown() override { KeepBlocks(); }
};
