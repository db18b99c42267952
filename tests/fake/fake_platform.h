// A recording fake of the platform's services for unit tests: it records
// every call in order and answers message boxes from a script.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace fake {

struct Box {
    std::string text;
    std::string caption;
    uint32_t type;
    void* owner;
};

struct Repaint {
    void* window;
    const void* rect;
    int32_t erase;
};

// Thrown by ExitProcess so that a test regains control where the process
// would have ended.
struct Exited {
    uint32_t code;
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
};

extern Platform platform;

// Forgets all calls and answers; blocks already handed out stay valid.
void Reset();

}  // namespace fake
