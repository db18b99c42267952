/*
 * Stands in for the platform in bounds tests. GlobalAlloc hands out each block between guard bytes
 * and keeps it in blocks. SpoiledGuards and ChangedOffsets check a block against its guards and
 * against an earlier copy, and Describe puts their offsets into words. MessageBoxA records each
 * text in shown and answers OK.
 */
#include "guarded_platform.h"

#include <cstring>
#include <sstream>

#include "platform.h"

namespace guarded {

std::vector<std::unique_ptr<Block>> blocks;
std::vector<Shown> shown;

std::vector<long long> SpoiledGuards(Block& block) {
    std::vector<long long> spoiled;
    const long long guard = static_cast<long long>(kGuard);
    const long long size = static_cast<long long>(block.size);
    // The block itself is skipped by jumping from 0 to size: with size 3 the offsets run from
    // -4096 to -1, then from 3 to 4098.
    for (long long i = -guard; i < size + guard; i++) {
        if (i == 0) i = size;
        if (block.data()[i] != kGuardByte) spoiled.push_back(i);
    }
    return spoiled;
}

std::vector<size_t> ChangedOffsets(Block& block, const std::vector<uint8_t>& before) {
    std::vector<size_t> changed;
    for (size_t i = 0; i < block.size; i++) {
        if (block.data()[i] != before[i]) changed.push_back(i);
    }
    return changed;
}

template <typename T>
static std::string DescribeAll(const std::vector<T>& offsets) {
    std::ostringstream out;
    out << offsets.size() << " byte(s)";
    for (size_t i = 0; i < offsets.size() && i < 8; i++) out << (i == 0 ? " at " : ", ") << offsets[i];
    if (offsets.size() > 8) out << ", ...";
    return out.str();
}

std::string Describe(const std::vector<long long>& offsets) {
    return DescribeAll(offsets);
}

std::string Describe(const std::vector<size_t>& offsets) {
    return DescribeAll(offsets);
}

}  // namespace guarded

using namespace guarded;

void* GlobalAlloc(uint32_t, size_t size) {
    auto block = std::make_unique<Block>();
    block->size = size;
    block->storage.assign(kGuard + size + kGuard + 1, kGuardByte);
    std::memset(block->data(), kFillByte, size);
    block->storage.back() = 0;
    blocks.push_back(std::move(block));
    return blocks.back()->data();
}

int32_t MessageBoxA(void*, const char* text, const char*, uint32_t) {
    // The length is measured at the call, so it stays as the box saw it even if the buffer's bytes
    // change afterwards.
    shown.push_back({text, std::strlen(text)});
    return IDOK;
}

int32_t InvalidateRect(void*, const void*, int32_t) {
    return 1;
}
