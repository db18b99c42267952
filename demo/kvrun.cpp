// Runner of the programs that the compiler stand-in makes: a program of the
// language's runtime. It carries its checked source behind itself and carries
// it out statement by statement through the runtime's output buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "language.h"
#include "runtime.h"

// Each counter on its own line, handed from the decimal to the hexadecimal
// form as the runtime hands values on: "I = 10 0000000A ".
static void Counter(uint32_t i) {
    PutText("I = ");
    PutHexDword(PutDecimal(i));
    PutNewline();
}

static void Perform(const language::Statement& st) {
    const char* text = st.text.c_str();
    if (st.op == "text") {
        PutText(text);
    } else if (st.op == "counted") {
        PutCounted(text, static_cast<int32_t>(st.number));
    } else if (st.op == "prefixed") {
        std::string prefixed = static_cast<char>(st.text.size()) + st.text;
        PutLengthPrefixed(reinterpret_cast<const uint8_t*>(prefixed.data()));
    } else if (st.op == "line") {
        PutLine(text);
    } else if (st.op == "newline") {
        PutNewline();
    } else if (st.op == "for") {
        for (int64_t i = st.number; i <= st.number2; i++) Counter(static_cast<uint32_t>(i));
    } else if (st.op == "show") {
        ShowOutput(text);
    }
}

int main(int, char** argv) {
    language::Report("ran " + language::NameOf(argv[0]));
    language::TakeTerminal();
    std::string text, error;
    std::vector<language::Statement> program;
    if (!language::ReadOwnProgram(text)) {
        MsgOk("This is the bare runner: tolvanik.exe makes programs from it.", "kvrun");
        return 1;
    }
    if (!language::Parse(text, language::Kind::Runtime, false, program, error)) {
        MsgOk(error.c_str(), "kvrun: damaged program");
        return 1;
    }
    InitOutput();
    for (const language::Statement& st : program) Perform(st);
    ExitProgram();
}
