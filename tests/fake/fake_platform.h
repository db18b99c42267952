// A recording fake of the platform's services for unit tests: it records
// every call in order, answers message boxes from a script, and hands out
// every block between guard bytes, which a test can check afterwards.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace fake {

struct Box {
    std::string text;
    std::string caption;
    uint32_t type;
    void* owner;
    const char* address;  // where the text was read from
};

struct Repaint {
    void* window;
    const void* rect;
    int32_t erase;
};

struct Platform {
    std::vector<std::string> events;    // "run <line>" / "box <caption>" / "exit <code>", in order
    std::vector<std::string> commands;  // command lines handed to WinExec
    std::vector<uint32_t> showStates;
    std::vector<Box> boxes;
    std::deque<int32_t> answers;        // next box answers; 0 once exhausted
    uint32_t startResult = 33;          // what WinExec answers
    std::vector<Repaint> repaints;
    std::vector<void*> blocks;          // every block handed out
    std::vector<size_t> allocSizes;
    std::vector<uint32_t> allocFlags;
    bool failAlloc = false;             // hand out null instead of a block
    std::function<void()> whileBoxShown;  // runs inside MessageBoxA, as a window procedure may
};

extern Platform platform;

// Forgets all calls and answers; blocks already handed out stay valid.
void Reset();

// Runs `body` until it returns or calls ExitProcess, which jumps back here so
// that a test regains control where the process would have ended. Gives the
// exit code, or kReturned when `body` returned. The frames jumped over must
// own nothing that needs destroying: the product's code owns nothing.
constexpr uint64_t kReturned = UINT64_MAX;
uint64_t RunUntilExit(void (*body)());

// Every block is handed out with this many guard bytes on each side and one
// zero byte behind the second guard, so that a text which runs out of its
// block still ends inside what the fake allocated. 4,096 bytes: with 32-bit
// addresses a length near 0xFFFFFFFF added to the block address wraps round
// to just before the block, into the guard. A block holds kFillByte when it
// is handed out.
constexpr size_t kGuard = 4096;
constexpr uint8_t kFillByte = 0x5A;

// The size of a block that GlobalAlloc handed out (at any time, Reset or
// not); aborts for any other address.
size_t BlockSize(const void* block);

// The guard bytes around a block that no longer hold their value, as offsets
// from its first byte: negative before it, its size and above after it.
std::vector<long long> SpoiledGuards(const void* block);

// A copy of a block's bytes.
std::vector<uint8_t> Contents(const void* block);

}  // namespace fake
