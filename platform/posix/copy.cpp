// The interpreter's "copy SOURCE DEST" for the archive step: every regular
// file that SOURCE's wildcard takes goes into the folder DEST. Unlike the
// interpreter, which would join the files into one file named DEST when no
// such folder exists, the folder is created, so that no copy is lost.
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy.h"

enum : size_t { COPY_CHUNK = 65536 };

static bool SameLetter(char a, char b) {
    return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b));
}

// '*' takes any run of characters, '?' any one; on a mismatch the latest '*'
// takes one character more.
static bool MatchExactly(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != 0) {
        if (*pattern == '*') {
            star = ++pattern;
            resume = name;
        } else if (*pattern != 0 && (*pattern == '?' || SameLetter(*pattern, *name))) {
            pattern++;
            name++;
        } else if (star != nullptr) {
            pattern = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') pattern++;
    return *pattern == 0;
}

bool MatchesWildcard(const char* pattern, const char* name) {
    if (MatchExactly(pattern, name)) return true;
    if (strchr(name, '.') != nullptr) return false;
    char dotted[NAME_MAX + 2];
    snprintf(dotted, sizeof dotted, "%s.", name);
    return MatchExactly(pattern, dotted);
}

// Copies one file over any older copy, keeping its permissions. A file is
// never copied onto itself, which would truncate it.
static void CopyFile(const char* from, const char* to, const struct stat* source) {
    struct stat target;
    if (stat(to, &target) == 0 && target.st_dev == source->st_dev && target.st_ino == source->st_ino) return;
    int in = open(from, O_RDONLY);
    if (in < 0) return;
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, source->st_mode & 0777);
    if (out >= 0) {
        static char chunk[COPY_CHUNK];
        ssize_t got;
        while ((got = read(in, chunk, sizeof chunk)) > 0) {
            for (ssize_t done = 0; done < got;) {
                ssize_t put = write(out, chunk + done, got - done);
                if (put <= 0) break;
                done += put;
            }
        }
        close(out);
    }
    close(in);
}

void CopyMatching(const char* source, const char* dest) {
    char folder[PATH_MAX] = ".";
    const char* pattern = source;
    const char* slash = strrchr(source, '/');
    if (slash != nullptr) {
        // "/bat.*" lies in the root folder, "dir/bat.*" in dir.
        int length = slash == source ? 1 : static_cast<int>(slash - source);
        snprintf(folder, sizeof folder, "%.*s", length, source);
        pattern = slash + 1;
    }
    DIR* dir = opendir(folder);
    if (dir == nullptr) return;
    while (struct dirent* entry = readdir(dir)) {
        char from[PATH_MAX];
        char to[PATH_MAX];
        struct stat info;
        if (!MatchesWildcard(pattern, entry->d_name)) continue;
        snprintf(from, sizeof from, "%s/%s", folder, entry->d_name);
        if (stat(from, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // The folder is made with the first file, as nothing is copied
        // when nothing matches.
        mkdir(dest, 0777);
        snprintf(to, sizeof to, "%s/%s", dest, entry->d_name);
        CopyFile(from, to, &info);
    }
    closedir(dir);
}
