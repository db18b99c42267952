// Single keys from the terminal on standard input, for as long as a program
// waits for them: no echo, no line editing. The terminal is given back as it
// was found however the wait ends.
#pragma once

// Sets standard input's terminal to single keys; false when it is no
// terminal, and then nothing is changed.
bool EnterKeyMode();

// Gives the terminal the modes it had before EnterKeyMode.
void LeaveKeyMode();
