// Scratch folders, whole files and bounded polling, for the tests that run
// programs on the host.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace support {

namespace fs = std::filesystem;

// A fresh folder under /tmp whose name starts with `prefix`, removed with
// everything in it.
struct Scratch {
    fs::path path;
    explicit Scratch(const std::string& prefix);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

void WriteFile(const fs::path& path, const std::string& content,
               fs::perms perms = fs::perms::owner_read | fs::perms::owner_write);

std::string ReadFile(const fs::path& path);

// Polls every 5 ms until `ready` holds, for at most `seconds`; false if it
// never did.
template <typename Ready>
bool WaitFor(Ready ready, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace support
