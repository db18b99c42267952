// The main flows of the launchers. Each ends the process with exit code 0.
#pragma once

__attribute__((noreturn)) void ForBeginMake();
__attribute__((noreturn)) void BatMake();
