/*
 * Scratch folders come from mkdtemp, so each one exists with a unique name before its constructor
 * returns; files are written and read whole, in binary mode.
 */
#include "files.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace support {

Scratch::Scratch(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    path = name.data();
}

Scratch::~Scratch() {
    // Errors are dropped so that the destructor never throws.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void WriteFile(const fs::path& path, const std::string& content, fs::perms perms) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // permissions change.
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, perms);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace support
