// Loop unrolling where the build asks for speed.
#pragma once

// Before a loop: unrolled `n` times, its turns become straight code in which
// the compiler can fold each store's tests and merge or widen the stores. A
// build for size keeps the loop as it is written.
#if defined(__OPTIMIZE_SIZE__)
#define UNROLL(n)
#else
#define UNROLL_PRAGMA(text) _Pragma(#text)
#define UNROLL(n) UNROLL_PRAGMA(GCC unroll n)
#endif
