// How the POSIX stand-in reads a command line and finds the program it names;
// its tests reach these directly.
#pragma once
#include <stddef.h>

// Splits a command line as the platform's program starter does: the first
// word names the program (double quotes group, nothing is escaped), the
// other words follow the usual rules for quotes and backslashes. `text`
// takes the words and needs room for the line's length plus one; `words`
// needs length / 2 + 2 entries and ends with a null entry. Gives the count.
int SplitCommandLine(const char* line, char* text, char** words);

// Reads a platform path in place: a drive prefix such as "c:" is dropped and
// backslashes become folder separators.
void MapPlatformPath(char* name);

// Where `name` is started from: a name with a folder as it is, a bare name
// from the current folder first, then from the folders on PATH. False when a
// bare name is found nowhere or the path does not fit in `size`.
bool FindProgram(const char* name, char* path, size_t size);
