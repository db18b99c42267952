// Message boxes on a Linux host. The box (caption, text, buttons with their
// keys) is drawn on standard error. When standard input is a terminal the
// answer is a key press; otherwise it is read from input line by line, so
// that scripts can answer. End of input, or a type that is no box, gives 0.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform.h"

struct Button {
    char key;  // 0 where the box has no more buttons
    const char* label;
    int32_t answer;
};

enum : uint32_t { BOX_TYPES = 6, BOX_BUTTONS = 3, ROW_SIZE = 64 };
enum : int { KEY_END = 4, KEY_ESCAPE = 27, END_OF_INPUT = -1 };

// The buttons of each box type, indexed by the type; each key is its
// label's first letter.
static const Button buttons[BOX_TYPES][BOX_BUTTONS] = {
    {{'o', "OK", IDOK}},
    {{'o', "OK", IDOK}, {'c', "Cancel", IDCANCEL}},
    {{'a', "Abort", IDABORT}, {'r', "Retry", IDRETRY}, {'i', "Ignore", IDIGNORE}},
    {{'y', "Yes", IDYES}, {'n', "No", IDNO}, {'c', "Cancel", IDCANCEL}},
    {{'y', "Yes", IDYES}, {'n', "No", IDNO}},
    {{'r', "Retry", IDRETRY}, {'c', "Cancel", IDCANCEL}},
};

// The answer that `key` chooses; 0 when it names none of the box's buttons.
static int32_t AnswerForKey(uint32_t type, int key) {
    for (const Button& button : buttons[type])
        if (button.key != 0 && button.key == tolower(key)) return button.answer;
    return 0;
}

static const char* LabelOf(uint32_t type, int32_t answer) {
    for (const Button& button : buttons[type])
        if (button.key != 0 && button.answer == answer) return button.label;
    return "no answer";
}

static size_t Max(size_t a, size_t b) {
    return a > b ? a : b;
}

// "[Y]es  [N]o  [C]ancel": each label with its key marked.
static void ButtonRow(uint32_t type, char* row) {
    row[0] = 0;
    for (const Button& button : buttons[type]) {
        if (button.key == 0) continue;
        size_t used = strlen(row);
        snprintf(row + used, ROW_SIZE - used, "%s[%c]%s", used == 0 ? "" : "  ",
                 toupper(static_cast<unsigned char>(button.key)), button.label + 1);
    }
}

static void Rule(size_t width) {
    fputc('+', stderr);
    for (size_t i = 0; i < width + 2; i++) fputc('-', stderr);
    fputs("+\n", stderr);
}

static void Row(const char* text, size_t length, size_t width) {
    fprintf(stderr, "| %-*.*s |\n", static_cast<int>(width), static_cast<int>(length), text);
}

// The length of the text line at `line`, without its line end.
static size_t LineLength(const char* line) {
    return strcspn(line, "\r\n");
}

// The start of the text line after `line`; null after the last.
static const char* NextLine(const char* line) {
    const char* end = strchr(line, '\n');
    return end == nullptr ? nullptr : end + 1;
}

// The caption in a frame of its own above the text, one row for each line
// of the text, then the buttons.
static void DrawBox(const char* text, const char* caption, uint32_t type) {
    char row[ROW_SIZE];
    ButtonRow(type, row);
    size_t width = Max(strlen(caption), strlen(row));
    for (const char* line = text; line != nullptr; line = NextLine(line)) width = Max(width, LineLength(line));
    Rule(width);
    Row(caption, strlen(caption), width);
    Rule(width);
    for (const char* line = text; line != nullptr; line = NextLine(line)) Row(line, LineLength(line), width);
    Row("", 0, width);
    Row(row, strlen(row), width);
    Rule(width);
}

// The first character of the next input line that is not a blank: 0 for a
// blank line, END_OF_INPUT when no line is left. One byte at a time, so that
// nothing past this line is taken from input that a later box reads.
static int ReadLineLetter() {
    int letter = 0;
    bool any = false;
    for (;;) {
        char c;
        ssize_t got = read(0, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return any ? letter : END_OF_INPUT;
        any = true;
        if (c == '\n') return letter;
        if (letter == 0 && c != ' ' && c != '\t') letter = static_cast<unsigned char>(c);
    }
}

// Lines whose letter names none of the box's buttons are not answers.
static int32_t AnswerFromLines(uint32_t type) {
    for (;;) {
        int letter = ReadLineLetter();
        if (letter == END_OF_INPUT) return 0;
        int32_t answer = AnswerForKey(type, letter);
        if (answer != 0) return answer;
    }
}

// The answer of the keys pressed[0..count), END_OF_INPUT at Ctrl-D. Esc
// chooses Cancel where the box has one. A key such as an arrow sends Esc,
// '[' or 'O', then bytes up to a final one from '@' to '~': it answers
// nothing.
static int32_t AnswerForPresses(uint32_t type, const char* pressed, ssize_t count) {
    for (ssize_t i = 0; i < count; i++) {
        int key = static_cast<unsigned char>(pressed[i]);
        if (key == KEY_ESCAPE && i + 1 < count && (pressed[i + 1] == '[' || pressed[i + 1] == 'O')) {
            for (i += 2; i < count && !(pressed[i] >= '@' && pressed[i] <= '~');) i++;
            continue;
        }
        if (key == KEY_END) return END_OF_INPUT;
        int32_t answer = AnswerForKey(type, key == KEY_ESCAPE ? 'c' : key);
        if (answer != 0) return answer;
    }
    return 0;
}

// Single keys, without echo or line editing, until one answers the box.
static int32_t AnswerFromKeys(uint32_t type) {
    struct termios saved;
    if (tcgetattr(0, &saved) != 0) return 0;
    struct termios keys = saved;
    keys.c_lflag &= ~(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &keys);
    int32_t answer = 0;
    while (answer == 0) {
        char pressed[16];
        ssize_t got = read(0, pressed, sizeof pressed);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        answer = AnswerForPresses(type, pressed, got);
    }
    tcsetattr(0, TCSANOW, &saved);
    return answer == END_OF_INPUT ? 0 : answer;
}

int32_t MessageBoxA(void*, const char* text, const char* caption, uint32_t type) {
    if (type >= BOX_TYPES) return 0;
    DrawBox(text, caption, type);
    int32_t answer = isatty(0) ? AnswerFromKeys(type) : AnswerFromLines(type);
    fprintf(stderr, "> %s\n", LabelOf(type, answer));
    return answer;
}
