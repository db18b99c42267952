#include "cases.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace casetable {
namespace {

// A limit's name, or a name with one operation on a number: LIB_COUNT_LIMIT-1.
const std::regex kExpression("([A-Z][A-Z_]*)(?:([-+*/])([0-9]+))?");
// The limits come from the header that states them: its lines
// "#define NAME number", the number decimal or hexadecimal, perhaps unsigned.
const std::regex kLimits("limits (.+)");
const std::regex kDefine("#define ([A-Z][A-Z_]*) (0x[0-9A-Fa-f]+|[0-9]+)u?");

// The header's path is relative to the table's folder.
void ReadLimits(Table& table, const std::string& table_path, const std::string& header) {
    std::string folder = table_path.substr(0, table_path.find_last_of('/') + 1);
    std::ifstream in(folder + header);
    if (!in) throw std::runtime_error("cannot read " + folder + header);
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, m, kDefine)) table.limits[m[1]] = Number(m[2]);
    if (table.limits.empty()) throw std::runtime_error("no limits in " + folder + header);
}

// A word as a number, a limit's name resolved; words that are neither (the
// names of exports and modes) stay as they are.
std::string Resolve(const Table& table, const std::string& word) {
    std::smatch m;
    if (!std::regex_match(word, m, kExpression)) return word;
    auto limit = table.limits.find(m[1]);
    if (limit == table.limits.end()) throw std::runtime_error("no limit named " + std::string(m[1]));
    uint32_t value = limit->second;
    if (m[2].matched) {
        uint32_t n = Number(m[3]);
        char op = m[2].str()[0];
        value = op == '+' ? value + n : op == '-' ? value - n : op == '*' ? value * n : value / n;
    }
    return std::to_string(value);
}

// One quoted text from line[i] on, repeated where "*N" follows it; `i` ends
// behind it.
std::string Piece(const Table& table, const std::string& line, size_t& i) {
    std::string text;
    for (i++; i < line.size() && line[i] != '"'; i++) {
        char c = line[i];
        if (c == '\\') {
            char e = line.at(++i);
            if (e == 'r') c = '\r';
            else if (e == 'n') c = '\n';
            else if (e == 't') c = '\t';
            else if (e == 'x') {
                c = static_cast<char>(std::stoul(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else c = e;
        }
        text += c;
    }
    if (i >= line.size()) throw std::runtime_error("unterminated text");
    i++;
    if (i < line.size() && line[i] == '*') {
        size_t end = line.find_first_of(" \"", ++i);
        if (end == std::string::npos) end = line.size();
        std::string once = text;
        text.clear();
        for (uint32_t n = Number(Resolve(table, line.substr(i, end - i))); n != 0; n--) text += once;
        i = end;
    }
    return text;
}

// Texts written one right behind the other ("\x03""ABC") are one text.
std::string Unquote(const Table& table, const std::string& line, size_t& i) {
    std::string text = Piece(table, line, i);
    while (i < line.size() && line[i] == '"') text += Piece(table, line, i);
    return text;
}

std::vector<std::string> Words(const Table& table, const std::string& text) {
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            i++;
        } else if (text[i] == '"') {
            words.push_back(Unquote(table, text, i));
        } else {
            size_t end = text.find(' ', i);
            if (end == std::string::npos) end = text.size();
            words.push_back(Resolve(table, text.substr(i, end - i)));
            i = end;
        }
    }
    return words;
}

}  // namespace

uint32_t Number(const std::string& word) {
    char* end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 0);
    if (word.empty() || *end != 0) throw std::runtime_error("not a number: " + word);
    return static_cast<uint32_t>(v);
}

Table Read(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    Table table;
    std::string text;
    for (int number = 1; std::getline(in, text); number++) {
        try {
            if (text.empty() || text[0] == '#') continue;
            if (text.rfind("case ", 0) == 0) {
                table.cases.push_back({text.substr(5), {}});
                continue;
            }
            std::smatch m;
            if (std::regex_match(text, m, kLimits)) {
                if (!table.cases.empty()) throw std::runtime_error("limits after the first case");
                ReadLimits(table, path, m[1]);
                continue;
            }
            if (table.cases.empty()) throw std::runtime_error("a line before any case");
            table.cases.back().lines.push_back({number, Words(table, text)});
        } catch (const std::exception& e) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    return table;
}

}  // namespace casetable
