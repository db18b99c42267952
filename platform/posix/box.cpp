// Message boxes on a Linux host. The box (caption, text, buttons with their
// keys) is drawn on standard error. When standard input is a terminal the
// answer is a key press; otherwise it is read from input line by line, so
// that scripts can answer. End of input, or a type that is no box, gives 0.
//
// A box's texts come from programs and may hold anything. They are read as
// UTF-8 and drawn by display columns; control bytes, bytes that are no UTF-8
// and characters that a terminal may act on are drawn visibly ("^[", "\xE9",
// "<U+009B>") and never sent as they are (terminal_text.h). Rows wrap at the
// terminal's width (80 columns when standard error is no terminal), and at a
// terminal a text taller than the screen shows its first rows and says how
// many more there are. Waiting for a key, the terminal is given back as it
// was found however the wait ends (key_mode.cpp).
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>

#include "key_mode.h"
#include "platform.h"
#include "terminal_text.h"

struct Button {
    char key;  // 0 where the box has no more buttons
    const char* label;
    int32_t answer;
};

enum : uint32_t { BOX_TYPES = 6, BOX_BUTTONS = 3, ROW_SIZE = 64, KEY_BUFFER = 64, OUT_BUFFER = 4096 };
enum : int { KEY_END = 4, KEY_ESCAPE = 27, END_OF_INPUT = -1, NEED_MORE_KEYS = -2 };
enum : uint32_t {
    DEFAULT_COLUMNS = 80,
    FRAME_COLUMNS = 4,      // "| " and " |"
    MIN_TEXT_COLUMNS = 16,  // below this the frame is allowed to wrap
    FRAME_ROWS = 6,         // three rules, the blank row, the answer line and one for the prompt
    MIN_TEXT_ROWS = 3,
};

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

// How one character of a text is drawn: its own bytes, or a visible form.
struct Glyph {
    const char* bytes;
    uint32_t length;
    uint32_t columns;
    char shown[TERMINAL_FORM_SIZE];
};

// Where a box may go: the text's columns and rows (rows 0: no limit).
struct Space {
    uint32_t columns;
    uint32_t rows;
};

// What a text takes: its rows and its widest row, in columns.
struct Extent {
    uint32_t rows;
    uint32_t columns;
};

// Keys read from the terminal and not used yet: what follows a box's
// answering key is kept for the next box.
static struct {
    char keys[KEY_BUFFER];
    uint32_t start;
    uint32_t end;
} typed;

// What goes to standard error, a buffer at a time; and to the terminal
// where the keys come from, when standard error goes elsewhere (a file),
// so that the box is seen while it waits.
static struct {
    char bytes[OUT_BUFFER];
    uint32_t used;
    int terminal;  // -1: none besides standard error
} out = {{}, 0, -1};

// The answer that `key` chooses; 0 when it names none of the box's buttons.
static int32_t AnswerForKey(uint32_t type, int key) {
    for (const Button& button : buttons[type])
        if (button.key != 0 && button.key == tolower(key)) return button.answer;
    return 0;
}

// No answer (the end of input) chooses no button; a caller goes on as after
// Cancel, and a box that has Cancel says so.
static const char* LabelOf(uint32_t type, int32_t answer) {
    for (const Button& button : buttons[type])
        if (button.key != 0 && button.answer == answer) return button.label;
    return AnswerForKey(type, 'c') == IDCANCEL ? "no answer, taken as Cancel" : "no answer";
}

static uint32_t Max(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

static void WriteAll(int fd) {
    for (uint32_t sent = 0; sent < out.used;) {
        ssize_t n = write(fd, out.bytes + sent, out.used - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<uint32_t>(n);
    }
}

static void Flush() {
    WriteAll(2);
    if (out.terminal >= 0) WriteAll(out.terminal);
    out.used = 0;
}

static void Put(const char* bytes, size_t length) {
    for (size_t i = 0; i < length; i++) {
        if (out.used == OUT_BUFFER) Flush();
        out.bytes[out.used++] = bytes[i];
    }
}

static void PutRepeated(char c, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) Put(&c, 1);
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

// The terminal's size, from the terminal where the box is seen; 80 columns
// and no limit on rows when there is none.
static Space TextSpace() {
    struct winsize size;
    Space space = {DEFAULT_COLUMNS, 0};
    if (ioctl(out.terminal >= 0 ? out.terminal : 2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        space.columns = size.ws_col;
        space.rows = size.ws_row;
    }
    space.columns = space.columns > FRAME_COLUMNS + MIN_TEXT_COLUMNS ? space.columns - FRAME_COLUMNS
                                                                       : MIN_TEXT_COLUMNS;
    return space;
}

// The character at `p` (`left` bytes before the end of its line), drawn at
// `column`; gives the bytes it takes from the text. A character shown as it
// is takes the columns that the C library gives it; one that the library
// does not know, one column, as a terminal draws it.
static size_t ReadGlyph(const char* p, size_t left, uint32_t column, Glyph* glyph) {
    TerminalChar c = ReadTerminalChar(p, left, column);
    if (c.length != 0) {
        memcpy(glyph->shown, c.form, c.length);
        glyph->bytes = glyph->shown;
        glyph->length = glyph->columns = c.length;
        return c.taken;
    }
    int columns = c.character < 0x80 ? 1 : wcwidth(static_cast<wchar_t>(c.character));
    glyph->bytes = p;
    glyph->length = c.taken;
    glyph->columns = columns < 0 ? 1 : static_cast<uint32_t>(columns);
    return c.taken;
}

// The length of the text line at `line`, without its line end.
static size_t LineLength(const char* line) {
    return strcspn(line, "\r\n");
}

// The start of the text line after `line`; null after the last. A line ends
// at LF, CR LF or a CR alone.
static const char* NextLine(const char* line) {
    const char* end = line + LineLength(line);
    if (*end == 0) return nullptr;
    return end + (end[0] == '\r' && end[1] == '\n' ? 2 : 1);
}

// The end of the row that starts at `p`, within the line that ends at `end`:
// at most `width` columns, broken after the last blank that fits where there
// is one. Sets the row's columns and where the next row starts.
static const char* RowEnd(const char* p, const char* end, uint32_t width, uint32_t* columns, const char** next) {
    uint32_t used = 0, usedToBlank = 0;
    const char* afterBlank = nullptr;
    while (p < end) {
        Glyph glyph;
        size_t taken = ReadGlyph(p, static_cast<size_t>(end - p), used, &glyph);
        if (used + glyph.columns > width && used > 0) break;
        used += glyph.columns;
        p += taken;
        if (p[-1] == ' ') {
            afterBlank = p;
            usedToBlank = used;
        }
    }
    *columns = used;
    *next = p;
    if (p == end) return p;
    // A blank where the row breaks is dropped; otherwise the row ends at its
    // last blank, so that words stay whole.
    if (*p == ' ') {
        *next = p + 1;
        return p;
    }
    if (afterBlank != nullptr) {
        *columns = usedToBlank;
        *next = afterBlank;
        return afterBlank;
    }
    return p;
}

// The rows and widest row of `text` wrapped at `width` columns.
static Extent Measure(const char* text, uint32_t width) {
    Extent extent = {0, 0};
    for (const char* line = text; line != nullptr; line = NextLine(line)) {
        const char* end = line + LineLength(line);
        const char* p = line;
        do {
            uint32_t columns;
            RowEnd(p, end, width, &columns, &p);
            extent.rows++;
            extent.columns = Max(extent.columns, columns);
        } while (p < end);
    }
    return extent;
}

static void Rule(uint32_t width) {
    Put("+", 1);
    PutRepeated('-', width + 2);
    Put("+\n", 2);
}

// One row of the box: the glyphs of [p, rowEnd), padded to `width`.
static void Row(const char* p, const char* rowEnd, uint32_t width) {
    uint32_t used = 0;
    Put("| ", 2);
    while (p < rowEnd) {
        Glyph glyph;
        p += ReadGlyph(p, static_cast<size_t>(rowEnd - p), used, &glyph);
        Put(glyph.bytes, glyph.length);
        used += glyph.columns;
    }
    PutRepeated(' ', width > used ? width - used : 0);
    Put(" |\n", 3);
}

// The rows of `text` wrapped at `wrap` columns and padded to `width`, at
// most `limit` of them (0: all).
static void Rows(const char* text, uint32_t wrap, uint32_t width, uint32_t limit) {
    uint32_t drawn = 0;
    for (const char* line = text; line != nullptr; line = NextLine(line)) {
        const char* end = line + LineLength(line);
        const char* p = line;
        do {
            if (limit != 0 && drawn == limit) return;
            const char* start = p;
            uint32_t columns;
            const char* rowEnd = RowEnd(start, end, wrap, &columns, &p);
            Row(start, rowEnd, width);
            drawn++;
        } while (p < end);
    }
}

// The caption in a frame of its own above the text, one row for each line
// of the text (wrapped to the terminal), then the buttons. A text taller
// than the terminal leaves room for the frame and ends with a row that says
// how many rows are not shown.
static void DrawBox(const char* text, const char* caption, uint32_t type) {
    char buttonRow[ROW_SIZE];
    ButtonRow(type, buttonRow);
    Space space = TextSpace();
    Extent captionExtent = Measure(caption, space.columns);
    Extent buttonExtent = Measure(buttonRow, space.columns);
    Extent textExtent = Measure(text, space.columns);
    uint32_t width = Max(Max(captionExtent.columns, buttonExtent.columns), textExtent.columns);

    uint32_t shown = textExtent.rows;
    char more[ROW_SIZE] = "";
    if (space.rows != 0) {
        uint32_t frame = FRAME_ROWS + captionExtent.rows + buttonExtent.rows;
        uint32_t room = space.rows > frame + MIN_TEXT_ROWS ? space.rows - frame : MIN_TEXT_ROWS;
        // The row that says how many are left out wraps like the text, and
        // the rows it takes come off the text's.
        uint32_t moreRows = shown > room ? 1 : 0;
        while (shown + moreRows > room) {
            shown = room - moreRows;
            snprintf(more, sizeof more, "(%u more lines not shown)", textExtent.rows - shown);
            Extent moreExtent = Measure(more, space.columns);
            width = Max(width, moreExtent.columns);
            moreRows = Max(moreRows, moreExtent.rows);
        }
    }

    Rule(width);
    Rows(caption, space.columns, width, 0);
    Rule(width);
    Rows(text, space.columns, width, shown);
    if (more[0] != 0) Rows(more, space.columns, width, 0);
    Row("", "", width);
    Rows(buttonRow, space.columns, width, 0);
    Rule(width);
    Flush();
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

// Adds what the terminal has to the typed keys, waiting for one key at
// least; false at the end of input.
static bool ReadKeys() {
    if (typed.start == typed.end) typed.start = typed.end = 0;
    if (typed.end == KEY_BUFFER) {
        memmove(typed.keys, typed.keys + typed.start, typed.end - typed.start);
        typed.end -= typed.start;
        typed.start = 0;
    }
    // A key's sequence as long as the whole buffer is no key of ours.
    if (typed.end == KEY_BUFFER) typed.start = typed.end = 0;
    for (;;) {
        ssize_t got = read(0, typed.keys + typed.end, KEY_BUFFER - typed.end);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        typed.end += static_cast<uint32_t>(got);
        return true;
    }
}

// Takes the next typed key and gives its answer: 0 when it answers nothing,
// END_OF_INPUT at Ctrl-D, NEED_MORE_KEYS (taking nothing) when the keys end
// inside a key's sequence. Esc chooses Cancel where the box has one. A key
// such as an arrow sends Esc, '[' or 'O', then bytes up to a final one from
// '@' to '~': it answers nothing.
static int32_t TakeKey(uint32_t type) {
    const char* keys = typed.keys + typed.start;
    uint32_t count = typed.end - typed.start;
    int key = static_cast<unsigned char>(keys[0]);
    if (key == KEY_ESCAPE && count > 1 && (keys[1] == '[' || keys[1] == 'O')) {
        uint32_t i = 2;
        while (i < count && !(keys[i] >= '@' && keys[i] <= '~')) i++;
        if (i == count) return NEED_MORE_KEYS;
        typed.start += i + 1;
        return 0;
    }
    typed.start++;
    if (key == KEY_END) return END_OF_INPUT;
    return AnswerForKey(type, key == KEY_ESCAPE ? 'c' : key);
}

// Single keys, without echo or line editing, until one answers the box.
// Keys that were waiting in the terminal when the box was drawn were typed
// before it could be seen, and are dropped; keys that this program took in
// along with an earlier box's answer were typed after that box appeared,
// and answer this one.
static int32_t AnswerFromKeys(uint32_t type) {
    tcflush(0, TCIFLUSH);
    if (!EnterKeyMode()) return 0;
    int32_t answer = 0;
    bool wantKeys = typed.start == typed.end;
    while (answer == 0) {
        if (wantKeys && !ReadKeys()) break;
        answer = TakeKey(type);
        wantKeys = answer == NEED_MORE_KEYS || typed.start == typed.end;
        if (answer == NEED_MORE_KEYS) answer = 0;
    }
    LeaveKeyMode();
    return answer == END_OF_INPUT ? 0 : answer;
}

// The columns of a character are the C library's widths in a UTF-8 locale,
// whatever the program's own locale.
// Made at the first box and kept; programs here run on one thread.
static locale_t utf8Locale;

static void DrawInUtf8(const char* text, const char* caption, uint32_t type) {
    if (utf8Locale == static_cast<locale_t>(0))
        utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    locale_t before = uselocale(utf8Locale != static_cast<locale_t>(0) ? utf8Locale : LC_GLOBAL_LOCALE);
    DrawBox(text, caption, type);
    uselocale(before);
}

int32_t MessageBoxA(void*, const char* text, const char* caption, uint32_t type) {
    if (type >= BOX_TYPES) return 0;
    bool keys = isatty(0);
    if (keys && !isatty(2) && out.terminal < 0) out.terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    DrawInUtf8(text, caption, type);
    int32_t answer = keys ? AnswerFromKeys(type) : AnswerFromLines(type);
    const char* label = LabelOf(type, answer);
    Put("> ", 2);
    Put(label, strlen(label));
    Put("\n", 1);
    Flush();
    return answer;
}
