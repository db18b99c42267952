// The interpreter's "copy" as the POSIX stand-in carries it out; its tests
// reach these directly.
#pragma once

// True when `name` matches `pattern` as the command interpreter reads
// wildcards: '*' and '?' in any case, and a name without an extension also
// read with a final dot, so that "bat.*" takes "bat".
bool MatchesWildcard(const char* pattern, const char* name);

// Copies every regular file that matches `source` (a folder, then a pattern)
// into the folder `dest`, creating it when missing, overwriting older copies.
void CopyMatching(const char* source, const char* dest);
