// The reader of the launchers' flows (flows.txt) for the tests in C++: for
// each launcher and each answer to its question box, the command lines that
// it starts and the boxes that it shows, in order.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace flows {

// One step of a flow: a command line started, or a box shown.
struct Step {
    bool box = false;
    std::string line;     // the command line
    std::string buttons;  // a box's buttons: yesnocancel or ok
    std::string text;
    std::string caption;
};

// By launcher, then by answer (yes, no, other): the steps in order.
using Flows = std::map<std::string, std::map<std::string, std::vector<Step>>>;

// Throws std::runtime_error, naming the file and line, where it cannot read.
Flows Read(const std::string& path);

// The answer under which the question box's result falls: yes for IDYES (6),
// no for IDNO (7), other for every other value.
std::string Answer(uint32_t result);

}  // namespace flows
