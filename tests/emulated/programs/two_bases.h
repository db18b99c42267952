// The frame that run_lib and run_runtime share: a table of cases read, then
// the file loaded and its steps taken twice, at its preferred base and
// relocated with the first image gone, so that a pointer the relocations
// missed faults. A step that faults fails alone, with the blocks it left
// released, and the run goes on.
#pragma once
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cases.h"
#include "machine.h"

namespace twobases {

constexpr uint32_t kRelocatedBase = 0x5A3B0000;

using Step = std::pair<std::string, std::function<void()>>;

// Prints a failure as it comes and keeps it.
struct Failures {
    std::string where;  // the file and its base
    std::vector<std::string> all;
    void Add(const std::string& what, const std::string& why) {
        all.push_back(where + ", " + what + ": " + why);
        printf("FAIL: %s\n", all.back().c_str());
        fflush(stdout);
    }
};

// A file loaded, and the steps to take on it.
struct Loaded {
    const emu::Image* image;  // unloaded once the steps are taken
    std::vector<Step> steps;
};

// Loads the file at `base` (0: its preferred one) and gives its steps, or
// throws emu::Fault.
using LoadSteps = std::function<Loaded(emu::Machine& m, const std::string& path, uint32_t base)>;

// usage: PROGRAM FILE CASES; `calls` names what the steps call. Exits 1 when
// any step failed, 2 when the table cannot be read.
inline int Main(int argc, char** argv, const char* usage, const char* calls,
                const std::function<LoadSteps(const casetable::Table&)>& steps_of) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    casetable::Table cases;
    try {
        cases = casetable::Read(argv[2]);
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    LoadSteps load = steps_of(cases);
    std::string path = argv[1];
    std::string name = path.substr(path.find_last_of('/') + 1);
    emu::Machine m;
    Failures failures;
    size_t taken = 0;
    for (uint32_t base : {0u, kRelocatedBase}) {
        failures.where = name + " " + (base == 0 ? "at its preferred base" : "relocated to " + emu::Hex8(base));
        Loaded loaded;
        try {
            loaded = load(m, path, base);
        } catch (const emu::Fault& e) {
            failures.Add("loading", e.what());
            continue;
        }
        for (auto& [what, step] : loaded.steps) {
            try {
                step();
            } catch (const emu::Fault& e) {
                failures.Add(what, e.what());
                m.ReleaseBlocks();
            }
        }
        m.Unload(*loaded.image);
        taken += loaded.steps.size();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%s: %zu steps at two bases, %llu calls of %s, %zu failed, %.2f s\n", argv[1], taken,
           static_cast<unsigned long long>(m.calls_made), calls, failures.all.size(), seconds);
    return failures.all.empty() ? 0 : 1;
}

}  // namespace twobases
