// PACKSPAN_TARGET_BEGIN("avx2,pclmul") ... PACKSPAN_TARGET_END: every
// function defined between them is compiled for those instructions. The
// standard headers, and any other header whose functions have external
// linkage, must be included before the region, so that none of their code
// is compiled for instructions that the processor may lack.
#pragma once

#define PACKSPAN_PRAGMA_TEXT(x) _Pragma(#x)
#define PACKSPAN_PRAGMA(x) PACKSPAN_PRAGMA_TEXT(x)

#if defined(__clang__)
#define PACKSPAN_TARGET_BEGIN(instructions) \
  PACKSPAN_PRAGMA(clang attribute push(__attribute__((target(instructions))), apply_to = function))
#define PACKSPAN_TARGET_END _Pragma("clang attribute pop")
#else
#define PACKSPAN_TARGET_BEGIN(instructions) PACKSPAN_PRAGMA(GCC push_options) PACKSPAN_PRAGMA(GCC target(instructions))
#define PACKSPAN_TARGET_END _Pragma("GCC pop_options")
#endif
