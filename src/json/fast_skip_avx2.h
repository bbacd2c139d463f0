// The AVX2 build of fastSkipValue's block loop (fast_skip_avx2.cpp), for
// x86-64 with GCC or Clang; fastSkipValue calls it when the processor has
// AVX2, PCLMULQDQ, BMI1 and BMI2.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PACKSPAN_HAVE_AVX2_SKIP 1
#else
#define PACKSPAN_HAVE_AVX2_SKIP 0
#endif

namespace packspan::json {

struct OpenContainers;
struct CopyState;

#if PACKSPAN_HAVE_AVX2_SKIP
// skipContainerBlocks and copySkipContainerBlocks (fast_skip_blocks.h)
// built for AVX2.
const char* skipContainerBlocksAvx2(const char* p, const char* end, const OpenContainers& open);
const char* copySkipContainerBlocksAvx2(CopyState& state);
#endif

}  // namespace packspan::json
