// Runs a shipped launcher on the emulated CPU from its entry point, once for
// each answer to its question box, and compares the platform calls it makes
// with those of its flow (tests/launchers/flows.txt): the same calls in the
// same order, with the same texts, box types and show state, ending in
// ExitProcess(0). Everything runs twice: at the preferred base, and
// relocated with the first image gone.
//
// usage: run_launcher LAUNCHER FILE FLOWS   (forbegin-make or bat-make, as
//                                           flows.txt names it)
// Prints one FAIL: line a fault; exits 1 when there was any.
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "flows.h"
#include "machine.h"

namespace {

using emu::Fault;
using emu::Hex8;

constexpr uint32_t IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;
constexpr uint32_t MB_OK = 0, MB_YESNOCANCEL = 3;
constexpr uint32_t SW_SHOWNORMAL = 1;
constexpr uint32_t kRelocatedBase = 0x02A50000;

// The question's answer, the finished box's answer, and whether no program
// can be found at all. A value that is no button's code, and one whose low
// 16 bits are Yes's, must count as neither Yes nor No. The finished box
// answered No must not take the question's place.
struct Answers {
    uint32_t question;
    uint32_t finished;
    bool nothing_found;
};
constexpr Answers kRuns[] = {
    {IDYES, IDOK, false}, {IDNO, IDOK, false},  {IDCANCEL, IDOK, false}, {0, IDOK, false},
    {IDOK, IDOK, false},  {0x10006, IDOK, false}, {IDYES, IDNO, false},  {IDYES, IDOK, true},
};

std::string Hex(uint32_t v) {
    char s[16];
    snprintf(s, sizeof s, "%#x", v);
    return v == 0 ? "0x0" : s;
}

// The calls of one run. They are the same whether the programs are found or
// not: no step waits for, or tests, what a start gave.
std::vector<std::string> ExpectedCalls(const std::vector<flows::Step>& steps) {
    std::vector<std::string> calls;
    for (const flows::Step& step : steps) {
        if (step.box) {
            uint32_t kind = step.buttons == "ok" ? MB_OK : MB_YESNOCANCEL;
            calls.push_back("MessageBoxA(0x0, '" + step.text + "', '" + step.caption + "', " + Hex(kind) + ")");
            continue;
        }
        calls.push_back("WinExec('" + step.line + "', " + Hex(SW_SHOWNORMAL) + ")");
        // A line that names no program is handed to the command interpreter
        // when it is one of the interpreter's own commands.
        if (step.line.rfind("copy ", 0) == 0)
            calls.push_back("WinExec('cmd /c " + step.line + "', " + Hex(SW_SHOWNORMAL) + ")");
    }
    calls.push_back("ExitProcess(0x0)");
    return calls;
}

using Flow = std::map<std::string, std::vector<flows::Step>>;  // by answer

void OneRun(emu::Machine& m, const std::string& path, uint32_t base, const Flow& flow, const Answers& a) {
    emu::Image image = m.Load(path, base);
    try {
        m.calls.clear();
        m.answers = {a.question, a.finished};
        m.nothing_found = a.nothing_found;
        m.RunToExit(image.entry, "the entry point");
        std::vector<std::string> expected = ExpectedCalls(flow.at(flows::Answer(a.question)));
        for (size_t i = 0; i < std::max(m.calls.size(), expected.size()); i++) {
            std::string got = i < m.calls.size() ? emu::Describe(m.calls[i]) : "nothing";
            std::string want = i < expected.size() ? expected[i] : "nothing";
            if (got != want) throw Fault("call " + std::to_string(i + 1) + " is " + got + ", expected " + want);
        }
    } catch (const Fault&) {
        m.Unload(image);
        throw;
    }
    m.Unload(image);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: run_launcher LAUNCHER FILE FLOWS\n");
        return 2;
    }
    std::string which = argv[1], path = argv[2];
    Flow flow;
    try {
        flow = flows::Read(argv[3]).at(which);
    } catch (const std::exception& e) {
        fprintf(stderr, "%s: %s\n", which.c_str(), e.what());
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> failures;
    emu::Machine m;
    int runs = 0;
    // Each run loads the file afresh; the relocated runs follow the others,
    // so no image is left at the preferred base when they start.
    for (uint32_t base : {0u, kRelocatedBase}) {
        std::string where = base == 0 ? "at its preferred base" : "relocated to " + Hex8(base);
        for (const Answers& a : kRuns) {
            runs++;
            std::string label = "answer " + Hex(a.question) + ", finished box " + std::to_string(a.finished) +
                                (a.nothing_found ? ", no program found" : "");
            try {
                OneRun(m, path, base, flow, a);
            } catch (const Fault& e) {
                failures.push_back(which + " " + where + ", " + label + ": " + e.what());
                printf("FAIL: %s\n", failures.back().c_str());
                fflush(stdout);
            }
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%s: %d runs, %zu failed, %.2f s\n", path.c_str(), runs, failures.size(), seconds);
    return failures.empty() ? 0 : 1;
}
