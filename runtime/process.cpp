// Starting a command line and ending the process.
#include "platform.h"
#include "runtime.h"

// Commands of the command interpreter, which the program starter cannot find
// as programs: "copy" has no program file of its own.
static const char* const interpreterCommands[] = {"copy", "del", "move", "ren", "type"};

// The interpreter reads lines of up to 8,191 characters; "cmd /c " and the
// line must fit in that. The line is built here rather than on the stack, as
// a frame that large would need stack probes, which the products do without.
// Placed in .bss by name: with a section for each variable, mingw's GCC would
// give these zero bytes room in the file.
enum : uint32_t { INTERPRETER_LINE_LIMIT = 8191 };
static char interpreterLine[INTERPRETER_LINE_LIMIT + 1] __attribute__((section(".bss")));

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

// True when the interpreter would read more into the line than the one
// command: its operators chain, pipe or redirect commands, escape characters
// or expand variables, and a line break starts another command.
static bool HasInterpreterOperator(const char* line) {
    for (; *line != 0; line++) {
        switch (*line) {
            case '&': case '|': case '<': case '>': case '^': case '%': case '\r': case '\n':
                return true;
        }
    }
    return false;
}

// The line goes to the starter as it is, which runs one program and no
// interpreter. Only when no program of that name was found, the line is one
// of the interpreter's own commands and holds none of its operators is it
// handed on as "cmd /c <line>", so that the interpreter runs that one command
// and nothing else. A line too long for the interpreter is passed over like
// any line that cannot be started.
void RunCommand(const char* line) {
    if (WinExec(line, SW_SHOWNORMAL) != START_FILE_NOT_FOUND || !IsInterpreterCommand(line) ||
        HasInterpreterOperator(line))
        return;
    uint32_t n = 0;
    for (const char* p = "cmd /c "; *p != 0; p++) interpreterLine[n++] = *p;
    for (const char* p = line; *p != 0; p++) {
        if (n == INTERPRETER_LINE_LIMIT) return;
        interpreterLine[n++] = *p;
    }
    interpreterLine[n] = 0;
    WinExec(interpreterLine, SW_SHOWNORMAL);
}

void ExitProgram(void) {
    ExitProcess(0);
}
