// Starting command lines on a Linux host: the line is read as the platform
// reads it, and the program runs detached, with nothing waited for and no
// zombie left. There is no command interpreter here: "copy ..." names no
// program, so it is not found, as on Windows, and the interpreter's line
// "cmd /c copy SOURCE DEST", which the runtime starts in its place, is
// carried out here.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform.h"
#include "command_line.h"
#include "copy.h"

extern char** environ;

// The starter's other answers: 0 when the system had no resources left, 11
// when the file was found but cannot be run, above 31 when it started.
enum : uint32_t { START_NO_RESOURCES = 0, START_CANNOT_RUN = 11, START_STARTED = 33 };

// How the intermediate child reports back.
enum : int { CHILD_STARTED = 0, CHILD_NOT_FOUND = 1, CHILD_CANNOT_RUN = 2 };

static bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The program's name: quotes group, and everything else is taken as it is,
// backslashes included.
static const char* TakeProgramWord(const char* p, char** out) {
    bool quoted = false;
    for (; *p != 0 && (quoted || !IsBlank(*p)); p++) {
        if (*p == '"') quoted = !quoted;
        else *(*out)++ = *p;
    }
    return p;
}

// An argument: backslashes are literal unless they precede a quote, where
// each pair gives one backslash and an odd one makes the quote literal; ""
// inside quotes gives one quote.
static const char* TakeArgumentWord(const char* p, char** out) {
    bool quoted = false;
    while (*p != 0 && (quoted || !IsBlank(*p))) {
        size_t slashes = 0;
        while (*p == '\\') {
            slashes++;
            p++;
        }
        if (*p == '"') {
            for (size_t i = 0; i < slashes / 2; i++) *(*out)++ = '\\';
            if (slashes % 2 == 1) {
                *(*out)++ = '"';
                p++;
            } else if (quoted && p[1] == '"') {
                *(*out)++ = '"';
                p += 2;
            } else {
                quoted = !quoted;
                p++;
            }
        } else {
            for (size_t i = 0; i < slashes; i++) *(*out)++ = '\\';
            if (*p != 0 && (quoted || !IsBlank(*p))) *(*out)++ = *p++;
        }
    }
    return p;
}

int SplitCommandLine(const char* line, char* text, char** words) {
    int count = 0;
    const char* p = line;
    char* out = text;
    for (;;) {
        while (IsBlank(*p)) p++;
        if (*p == 0) break;
        words[count] = out;
        p = count == 0 ? TakeProgramWord(p, &out) : TakeArgumentWord(p, &out);
        *out++ = 0;
        count++;
    }
    words[count] = nullptr;
    return count;
}

void MapPlatformPath(char* name) {
    bool drive = ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':';
    if (drive) memmove(name, name + 2, strlen(name + 2) + 1);
    for (char* c = name; *c != 0; c++)
        if (*c == '\\') *c = '/';
}

static bool IsProgram(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

bool FindProgram(const char* name, char* path, size_t size) {
    // A name with a folder is taken as given; whether it exists shows when
    // it is started.
    if (strchr(name, '/') != nullptr) return snprintf(path, size, "%s", name) < static_cast<int>(size);
    if (snprintf(path, size, "./%s", name) < static_cast<int>(size) && IsProgram(path)) return true;
    const char* folders = getenv("PATH");
    while (folders != nullptr && *folders != 0) {
        int length = static_cast<int>(strcspn(folders, ":"));
        // An empty entry is the current folder, already looked at.
        if (length > 0 && snprintf(path, size, "%.*s/%s", length, folders, name) < static_cast<int>(size) &&
            IsProgram(path))
            return true;
        folders += length;
        if (*folders == ':') folders++;
    }
    return false;
}

// In the intermediate child: starts the program, with no share of this
// program's input, and reports how that went. posix_spawn returns once the
// program has been exec'd, so programs start in the order they were asked.
__attribute__((noreturn)) static void SpawnProgram(const char* path, char** words) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t program;
    int error = posix_spawn(&program, path, &actions, nullptr, words, environ);
    if (error == 0) _exit(CHILD_STARTED);
    _exit(error == ENOENT || error == ENOTDIR ? CHILD_NOT_FOUND : CHILD_CANNOT_RUN);
}

// In the intermediate child: the copy runs in a process of its own.
__attribute__((noreturn)) static void SpawnCopy(const char* source, const char* dest) {
    pid_t worker = fork();
    if (worker == 0) {
        CopyMatching(source, dest);
        _exit(0);
    }
    _exit(worker < 0 ? CHILD_CANNOT_RUN : CHILD_STARTED);
}

// Starts the program at `path`, or the copy when `path` is null, through an
// intermediate child that ends at once: the started process then belongs to
// no one here, runs on by itself and is reaped by the system.
static uint32_t StartDetached(const char* path, char** words) {
    pid_t child = fork();
    if (child < 0) return START_NO_RESOURCES;
    if (child == 0) {
        if (path != nullptr) SpawnProgram(path, words);
        else SpawnCopy(words[1], words[2]);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return START_NO_RESOURCES;
    if (!WIFEXITED(status)) return START_NO_RESOURCES;
    switch (WEXITSTATUS(status)) {
    case CHILD_STARTED: return START_STARTED;
    case CHILD_NOT_FOUND: return START_FILE_NOT_FOUND;
    default: return START_CANNOT_RUN;
    }
}

// "cmd /c copy SOURCE DEST", in any case: the one interpreter line the
// stand-in can carry out.
static bool IsInterpreterCopy(char** words, int count) {
    return count == 5 && strcasecmp(words[0], "cmd") == 0 && strcasecmp(words[1], "/c") == 0 &&
           strcasecmp(words[2], "copy") == 0;
}

uint32_t WinExec(const char* line, uint32_t) {
    size_t length = strlen(line);
    char* text = static_cast<char*>(malloc(length + 1));
    char** words = static_cast<char**>(malloc((length / 2 + 2) * sizeof(char*)));
    char path[PATH_MAX];
    uint32_t result = START_FILE_NOT_FOUND;
    int count = SplitCommandLine(line, text, words);
    if (IsInterpreterCopy(words, count)) {
        MapPlatformPath(words[3]);
        MapPlatformPath(words[4]);
        result = StartDetached(nullptr, words + 2);
    } else if (count > 0) {
        MapPlatformPath(words[0]);
        if (FindProgram(words[0], path, sizeof path)) result = StartDetached(path, words);
    }
    free(words);
    free(text);
    return result;
}
