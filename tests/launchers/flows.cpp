/*
 * Reads flows.txt line by line into Flows: "run" and "box" lines define a named step under a
 * launcher, and "on" lines list named steps, in order, as that launcher's flow for one answer
 * (yes, no or other). A name must appear on an earlier line of the same launcher, and the "on"
 * line copies the step, so later edits to that name do not reach it. Any error is rethrown with
 * the file and line number. A flow counts only when all three answers are present.
 */
#include "flows.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace flows {

namespace {

// The line's words; a word that opens with a double quote runs to the next
// one, blanks included, and is taken without its quotes.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (true) {
        i = line.find_first_not_of(' ', i);
        if (i == std::string::npos) return words;
        size_t end;
        if (line[i] == '"') {
            end = line.find('"', i + 1);
            if (end == std::string::npos) throw std::runtime_error("a quote is not closed");
            words.push_back(line.substr(i + 1, end - i - 1));
            // Steps past the closing quote; text right after it, as in "a"b, becomes the next
            // word.
            end++;
        } else {
            end = line.find(' ', i);
            words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
        }
        // When the last word ran to the end of the line, end is npos, and the search from npos
        // also gives npos, which ends the loop.
        i = end;
    }
}

}  // namespace

Flows Read(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    Flows flows;
    std::map<std::string, std::map<std::string, Step>> named;  // by launcher, then by name
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        if (line.empty() || line[0] == '#') continue;
        try {
            std::vector<std::string> w = Words(line);
            if (w.size() < 3) throw std::runtime_error("too few words");
            const std::string &launcher = w[0], &kind = w[1];
            if (kind == "run" && w.size() == 4) {
                // The fields go in Step's order (box, line, buttons, text, caption), so a box line
                // reads as name, buttons, text, caption.
                named[launcher][w[2]] = Step{false, w[3], "", "", ""};
            } else if (kind == "box" && w.size() == 6 && (w[3] == "yesnocancel" || w[3] == "ok")) {
                named[launcher][w[2]] = Step{true, "", w[3], w[4], w[5]};
            } else if (kind == "on" && (w[2] == "yes" || w[2] == "no" || w[2] == "other")) {
                // A second "on" line for the same answer adds to its steps, and an "on" line with
                // no names still records the answer, with no steps.
                std::vector<Step>& steps = flows[launcher][w[2]];
                for (size_t i = 3; i < w.size(); i++) {
                    auto step = named[launcher].find(w[i]);
                    if (step == named[launcher].end()) throw std::runtime_error(w[i] + " is not named before");
                    steps.push_back(step->second);
                }
            } else {
                throw std::runtime_error("not a run, box or on line");
            }
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    // Only launchers with an "on" line are in flows, so a launcher with only run and box lines
    // passes this check.
    for (const auto& [launcher, answers] : flows)
        if (answers.size() != 3) throw std::runtime_error(path + ": " + launcher + " lacks an answer's steps");
    return flows;
}

std::string Answer(uint32_t result) {
    return result == 6 ? "yes" : result == 7 ? "no" : "other";
}

}  // namespace flows
