// The platform's memory service for bounds tests: every block is handed out
// between guard bytes, so a store that lands just before or just after a
// block shows up as a changed guard. With 32-bit addresses a length near
// 0xFFFFFFFF added to the block address wraps around to just before it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace guarded {

constexpr size_t kGuard = 4096;    // bytes on each side of a block
constexpr uint8_t kGuardByte = 0xA5;
constexpr uint8_t kFillByte = 0x5A;  // what a block holds when handed out

struct Block {
    std::vector<uint8_t> storage;  // guard, block, guard, one zero byte
    size_t size;
    uint8_t* data() { return storage.data() + kGuard; }
    std::vector<uint8_t> Contents() { return {data(), data() + size}; }
};

// Every block handed out, oldest first; kept until the process ends, as the
// platform never frees them.
extern std::vector<std::unique_ptr<Block>> blocks;

// The offsets, relative to the block's first byte, of guard bytes that no
// longer hold kGuardByte: negative before the block, size and above after it.
std::vector<long long> SpoiledGuards(Block& block);

// The offsets at which `before` and the block's contents differ.
std::vector<size_t> ChangedOffsets(Block& block, const std::vector<uint8_t>& before);

// Every message box text, as the address handed over and the number of bytes
// before its zero byte. A text that runs out of a block ends at the zero byte
// behind the guard, so reading it stays inside the storage.
struct Shown {
    const char* text;
    size_t length;
};
extern std::vector<Shown> shown;

std::string Describe(const std::vector<long long>& offsets);
std::string Describe(const std::vector<size_t>& offsets);

}  // namespace guarded
