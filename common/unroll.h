// Loop unrolling where the build asks for speed.
#pragma once

// Before a loop: unrolled `n` times, its iterations become straight code in
// which the compiler can merge consecutive stores into wide ones. A build for
// size keeps the loop as it is written.
#if defined(__OPTIMIZE_SIZE__)
#define UNROLL(n)
#else
#define UNROLL_PRAGMA(text) _Pragma(#text)
#define UNROLL(n) UNROLL_PRAGMA(GCC unroll n)
#endif
