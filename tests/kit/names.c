/* The names and macros that the kit's headers define, compiled (never run)
 * as C99 and as C++11: the mode values, the answer codes, the version and the
 * limits. With WINDOWS_FIRST or WINDOWS_AFTER the system's windows.h comes
 * before or after the kit's headers, and each still compiles. VERSION_MAJOR,
 * VERSION_MINOR and VERSION_PATCH are the build's version. */
#if defined(WINDOWS_FIRST)
#include <windows.h>
#endif
#include "lib.h"
#include "runtime.h"
#if defined(WINDOWS_AFTER)
#include <windows.h>
#endif

#define HOLDS(name, test) typedef char name[(test) ? 1 : -1]

HOLDS(byte_mode, ByteMode == 0xFFFFFFFFu);
HOLDS(cell_mode, CellMode == 0);
HOLDS(answers, IDOK == 1 && IDCANCEL == 2 && IDABORT == 3 && IDRETRY == 4 && IDIGNORE == 5 && IDYES == 6 &&
                   IDNO == 7);
HOLDS(capacity, OUTPUT_CAPACITY == 65536 && OUTPUT_SHOWN_LIMIT == 16384);
#if KVTOOLS_VERSION_MAJOR != VERSION_MAJOR || KVTOOLS_VERSION_MINOR != VERSION_MINOR || \
    KVTOOLS_VERSION_PATCH != VERSION_PATCH
#error "the version numbers are not the build's"
#endif
#define AS_TEXT(x) #x
#define NUMBER_TEXT(x) AS_TEXT(x)
static const char version[] = KVTOOLS_VERSION;
static const char expected[] = NUMBER_TEXT(VERSION_MAJOR) "." NUMBER_TEXT(VERSION_MINOR) "." NUMBER_TEXT(VERSION_PATCH);
HOLDS(version_length, sizeof version == sizeof expected);

/* The modes and answers have the types a caller stores them in. */
static struct OutDesc out = {0, 0, CellMode};
static const int32_t answer = IDYES;

const char* Version(void) {
    out.mode = ByteMode;
    return answer == IDYES ? version : expected;
}
