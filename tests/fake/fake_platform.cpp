#include "fake_platform.h"

#include "platform.h"

namespace fake {

Platform platform;

void Reset() {
    platform = Platform{};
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
    platform.boxes.push_back({text, caption, type, owner});
    platform.events.push_back(std::string("box ") + caption);
    if (platform.answers.empty()) return 0;
    int32_t answer = platform.answers.front();
    platform.answers.pop_front();
    return answer;
}

void* GlobalAlloc(uint32_t flags, size_t size) {
    platform.allocFlags.push_back(flags);
    platform.allocSizes.push_back(size);
    if (platform.failAlloc) return nullptr;
    // Never freed, as the platform never frees these blocks; a list that
    // Reset leaves alone keeps them reachable for the leak checker.
    static auto* kept = new std::vector<void*>;
    void* block = new uint8_t[size];
    kept->push_back(block);
    platform.blocks.push_back(block);
    return block;
}

void ExitProcess(uint32_t code) {
    platform.events.push_back("exit " + std::to_string(code));
    throw fake::Exited{code};
}

int32_t InvalidateRect(void* window, const void* rect, int32_t erase) {
    platform.repaints.push_back({window, rect, erase});
    return 1;
}
