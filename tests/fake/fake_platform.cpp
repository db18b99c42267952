/*
 * Implements the recording fake of the platform's services. Each service appends its call to the
 * shared `platform` record; MessageBoxA takes its answer from the scripted queue. GlobalAlloc lays
 * every block between guard bytes and files it in a map that Reset never clears, so BlockSize,
 * SpoiledGuards and Contents still find it later. ExitProcess longjmps back into RunUntilExit,
 * which must already be running or the process aborts.
 */
#include "fake_platform.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "guards.h"
#include "platform.h"

namespace fake {

Platform platform;

namespace {

struct Held {
    size_t size;
    // `storage` holds kGuard bytes, then `size` block bytes, then kGuard bytes, then one zero
    // byte; the map key is storage + kGuard.
    uint8_t* storage;  // guard, block, guard, zero byte
};

// Every block ever handed out, by its first byte. Never freed, as the
// platform never frees these blocks; the map stays reachable, so a leak
// checker does not report them.
std::map<const void*, Held>& Blocks() {
    static auto* blocks = new std::map<const void*, Held>;
    return *blocks;
}

}  // namespace

void Reset() {
    // A fresh Platform drops the records and answers but leaves Blocks() alone, so earlier blocks
    // stay known.
    platform = Platform{};
}

size_t BlockSize(const void* block) {
    auto found = Blocks().find(block);
    if (found == Blocks().end()) std::abort();
    return found->second.size;
}

std::vector<long long> SpoiledGuards(const void* block) {
    return guards::Spoiled(static_cast<const uint8_t*>(block), BlockSize(block), kGuard);
}

std::vector<uint8_t> Contents(const void* block) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    return {bytes, bytes + BlockSize(block)};
}

}  // namespace fake

using fake::platform;

uint32_t WinExec(const char* line, uint32_t show) {
    platform.commands.emplace_back(line);
    platform.showStates.push_back(show);
    platform.events.push_back(std::string("run ") + line);
    return platform.startResult;
}

int32_t MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type) {
    platform.boxes.push_back({text, caption, type, owner, text});
    platform.events.push_back(std::string("box ") + caption);
    // The hook runs before an answer is taken, so it may still change the queue.
    if (platform.whileBoxShown) platform.whileBoxShown();
    if (platform.answers.empty()) return 0;
    int32_t answer = platform.answers.front();
    platform.answers.pop_front();
    return answer;
}

void* GlobalAlloc(uint32_t flags, size_t size) {
    platform.allocFlags.push_back(flags);
    platform.allocSizes.push_back(size);
    if (platform.failAlloc) return nullptr;
    // For a 16-byte request this allocates 4096 + 16 + 4096 + 1 = 8209 bytes.
    auto* storage = new uint8_t[fake::kGuard + size + fake::kGuard + 1];
    uint8_t* block = storage + fake::kGuard;
    guards::Lay(block, size, fake::kGuard);
    std::memset(block, fake::kFillByte, size);
    block[size + fake::kGuard] = 0;
    fake::Blocks()[block] = {size, storage};
    platform.blocks.push_back(block);
    return block;
}

namespace {
std::jmp_buf* exitJump = nullptr;
uint32_t exitCode = 0;
}  // namespace

uint64_t fake::RunUntilExit(void (*body)()) {
    std::jmp_buf here;
    // setjmp returns nonzero only when ExitProcess jumps back here; exitJump is cleared so that a
    // later ExitProcess aborts.
    if (setjmp(here) != 0) {
        exitJump = nullptr;
        return exitCode;
    }
    exitJump = &here;
    body();
    exitJump = nullptr;
    return kReturned;
}

void ExitProcess(uint32_t code) {
    platform.events.push_back("exit " + std::to_string(code));
    if (exitJump == nullptr) {
        std::fprintf(stderr, "ExitProcess(%u) outside fake::RunUntilExit\n", code);
        std::abort();
    }
    exitCode = code;
    // The frames between here and RunUntilExit are skipped without running their destructors.
    std::longjmp(*exitJump, 1);
}

int32_t InvalidateRect(void* window, const void* rect, int32_t erase) {
    platform.repaints.push_back({window, rect, erase});
    return 1;
}
