#include "language.h"

#include "terminal_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace language {
namespace {

const char kMark[8] = {'k', 'v', 't', '-', 'p', 'r', 'o', 'g'};
const size_t kFooter = 4 + sizeof kMark;

// The longest FOR loop a program may hold: its lines fill a message box.
const int64_t kMaxCounts = 1000;

// What follows a statement's name: N a number, A an attribute, T the rest
// of the line as text; and the names of those words, for the messages.
struct Form {
    const char* op;
    const char* args;
    const char* names;
    Kind kind;
};

const Form kForms[] = {
    {"text", "T", "TEXT", Kind::Runtime},                // PutText
    {"counted", "NT", "COUNT TEXT", Kind::Runtime},      // PutCounted with the count N
    {"prefixed", "T", "TEXT", Kind::Runtime},            // PutLengthPrefixed
    {"line", "T", "TEXT", Kind::Runtime},                // PutLine
    {"newline", "", "", Kind::Runtime},                  // PutNewline
    {"for", "NN", "FROM TO", Kind::Runtime},             // a FOR loop from N to N, each counter on its own line
    {"show", "T", "CAPTION", Kind::Runtime},             // ShowOutput with the text as caption
    {"say", "AT", "AA TEXT", Kind::Window},              // Say with the attribute A (two hex digits)
    {"number", "N", "N", Kind::Window},                  // Ohd then Oin of N
    {"new", "", "", Kind::Window},                       // New
    {"clr", "", "", Kind::Window},                       // Clr
    {"wait", "", "", Kind::Window},                      // paint, then wait for a key
    {"library", "T", "NAME", Kind::Window},              // the library to bind (from the import file)
};

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 't' || s[i + 1] == '\\')) {
            out += s[i + 1] == 't' ? '\t' : '\\';
            i++;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits the next blank-separated word off `rest`.
std::string Word(std::string& rest) {
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos) {
        rest.clear();
        return "";
    }
    size_t end = rest.find(' ', start);
    std::string word = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
    return word;
}

// The name of the statement's word at `index`, from its form's names.
std::string NameOfWord(const Form& form, int index) {
    std::string names = form.names;
    std::string name;
    for (int i = 0; i <= index; i++) name = Word(names);
    return name;
}

bool Number(const std::string& word, int64_t& value) {
    if (word.empty() || word.size() > 11) return false;
    char* end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (*end != 0 || v < -2147483648LL || v > 4294967295LL) return false;
    value = v;
    return true;
}

bool Attribute(const std::string& word, int64_t& value) {
    if (word.size() != 2 || !isxdigit(static_cast<unsigned char>(word[0])) ||
        !isxdigit(static_cast<unsigned char>(word[1])))
        return false;
    value = std::strtol(word.c_str(), nullptr, 16);
    return true;
}

bool Fail(std::string& error, int line, const std::string& what) {
    error = std::to_string(line) + ": " + what;
    return false;
}

bool ParseLine(const std::string& text, int line, Kind kind, bool withLibrary, std::vector<Statement>& out,
               std::string& error) {
    std::string rest = text;
    Statement st;
    st.line = line;
    st.op = Word(rest);
    const Form* form = nullptr;
    for (const Form& f : kForms)
        if (st.op == f.op && f.kind == kind) form = &f;
    if (form == nullptr || (st.op == "library" && !withLibrary))
        return Fail(error, line, "unknown statement '" + st.op + "'");
    int numbers = 0;
    for (const char* a = form->args; *a != 0; a++) {
        if (*a == 'T') {
            st.text = Unescape(rest);
            rest.clear();
            continue;
        }
        std::string word = Word(rest);
        if (word.empty())
            return Fail(error, line, st.op + ": " + NameOfWord(*form, static_cast<int>(a - form->args)) +
                                         " is missing: " + st.op + " " + form->names);
        int64_t& slot = numbers++ == 0 ? st.number : st.number2;
        if (*a == 'A' && !Attribute(word, slot))
            return Fail(error, line, st.op + ": an attribute is two hexadecimal digits, not '" + word + "'");
        if (*a == 'N' && !Number(word, slot))
            return Fail(error, line, st.op + ": '" + word + "' is not a 32-bit number");
    }
    if (!rest.empty() && rest.find_first_not_of(' ') != std::string::npos)
        return Fail(error, line, st.op + " takes no more than that: '" + rest + "'");
    if (st.op == "prefixed" && st.text.size() > 255)
        return Fail(error, line, "prefixed: a text of at most 255 characters");
    if (st.op == "for" && (st.number < 0 || st.number2 < st.number || st.number2 - st.number >= kMaxCounts))
        return Fail(error, line, "for: FROM and TO from 0 up, TO not below FROM, at most 1000 counts");
    if (st.op == "number" && st.number < 0)
        return Fail(error, line, "number: an unsigned 32-bit number");
    out.push_back(st);
    return true;
}

}  // namespace

// Sources are ASCII or UTF-8 text. An editor may open a UTF-8 file with a
// byte-order mark, which is no statement; text in other encodings (UTF-16 or
// UTF-32, whose characters carry NUL bytes) is refused whole, with the
// reason, rather than read as garbage statements.
bool Parse(const std::string& source, Kind kind, bool withLibrary, std::vector<Statement>& out,
           std::string& error) {
    out.clear();
    const std::string utf8Mark = "\xEF\xBB\xBF";
    size_t pos = source.compare(0, utf8Mark.size(), utf8Mark) == 0 ? utf8Mark.size() : 0;
    bool utf16Mark = source.compare(0, 2, "\xFF\xFE") == 0 || source.compare(0, 2, "\xFE\xFF") == 0;
    size_t nul = source.find('\0');
    if (utf16Mark || nul != std::string::npos) {
        int at = utf16Mark ? 1 : 1 + static_cast<int>(std::count(source.begin(), source.begin() + nul, '\n'));
        return Fail(error, at,
                    std::string(utf16Mark ? "the text is UTF-16" : "the text holds NUL bytes") +
                        ": only ASCII or UTF-8 sources are read; save it as UTF-8");
    }
    int line = 0;
    while (pos < source.size()) {
        size_t end = source.find('\n', pos);
        if (end == std::string::npos) end = source.size();
        std::string text = source.substr(pos, end - pos);
        pos = end + 1;
        line++;
        // Sources saved by a Windows editor end their lines with CR LF.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos || text[first] == ';') continue;
        if (!ParseLine(text.substr(first), line, kind, withLibrary, out, error)) return false;
    }
    return true;
}

bool ReadFile(const std::string& path, std::string& data) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    data.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string OwnPath() {
#if defined(_WIN32)
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
#else
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path, static_cast<size_t>(n)) : "";
#endif
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void TakeTerminal() {
#if !defined(_WIN32)
    struct stat in, null;
    if (fstat(0, &in) != 0 || stat("/dev/null", &null) != 0 || !S_ISCHR(in.st_mode) || in.st_rdev != null.st_rdev)
        return;
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty < 0) return;
    dup2(tty, 0);
    close(tty);
#endif
}

// Columns count from the text's start, which places its TABs.
std::string Shown(const std::string& text) {
    std::string out;
    uint32_t column = 0;
    for (size_t at = 0; at < text.size();) {
        TerminalChar c = ReadTerminalChar(text.data() + at, text.size() - at, column);
        if (c.length != 0) out.append(c.form, c.length);
        else out.append(text, at, c.taken);
        column += c.length != 0 ? c.length : 1;
        at += c.taken;
    }
    return out;
}

void Report(const std::string& line) {
    const char* path = std::getenv("KVTOOLS_DEMO_REPORT");
    if (path == nullptr || *path == 0) return;
    FILE* f = std::fopen(path, "ab");
    if (f == nullptr) return;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
}

std::string Join(const std::string& runner, const std::string& text) {
    std::string out = runner + text;
    uint32_t n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; i++) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out.append(kMark, sizeof kMark);
    return out;
}

// On Linux the program is read through /proc/self/exe, which holds also
// when its file has been replaced since it started (a compile that ends
// while the program it replaces starts).
bool ReadOwnProgram(std::string& text) {
    std::string self;
#if defined(_WIN32)
    const std::string own = OwnPath();
#else
    const std::string own = "/proc/self/exe";
#endif
    if (!ReadFile(own, self) || self.size() < kFooter) return false;
    size_t at = self.size() - kFooter;
    if (std::memcmp(self.data() + at + 4, kMark, sizeof kMark) != 0) return false;
    uint32_t n = 0;
    for (int i = 3; i >= 0; i--) n = (n << 8) | static_cast<uint8_t>(self[at + i]);
    if (n > at) return false;
    text = self.substr(at - n, n);
    return true;
}

}  // namespace language
