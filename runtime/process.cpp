// Starting a command line and ending the process.
#include "platform.h"
#include "runtime.h"

// Commands of the command interpreter, which the program starter cannot find
// as programs: "copy" has no program file of its own.
static const char* const interpreterCommands[] = {"copy", "del", "move", "ren", "type"};

enum : uint32_t { INTERPRETER_LINE_SIZE = 260 };

// True when the line's first word is `word` in any case: the word ends at a
// blank or at the end of the line, so "copyx" is not "copy".
static bool HeadIs(const char* line, const char* word) {
    for (; *word != 0; line++, word++) {
        char c = *line;
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c != *word) return false;
    }
    return *line == ' ' || *line == 0;
}

static bool IsInterpreterCommand(const char* line) {
    for (const char* word : interpreterCommands)
        if (HeadIs(line, word)) return true;
    return false;
}

// The line goes to the starter as it is. Only when no program of that name
// was found and the line is one of the interpreter's own commands is it
// handed to the interpreter as "cmd /c <line>"; a line too long for the
// local buffer is passed over like any line that cannot be started.
void RunCommand(const char* line) {
    if (WinExec(line, SW_SHOWNORMAL) != START_FILE_NOT_FOUND || !IsInterpreterCommand(line)) return;
    char full[INTERPRETER_LINE_SIZE];
    uint32_t n = 0;
    for (const char* p = "cmd /c "; *p != 0; p++) full[n++] = *p;
    for (const char* p = line; *p != 0; p++) {
        if (n == INTERPRETER_LINE_SIZE - 1) return;
        full[n++] = *p;
    }
    full[n] = 0;
    WinExec(full, SW_SHOWNORMAL);
}

void ExitProgram(void) {
    ExitProcess(0);
}
