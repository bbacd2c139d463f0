// The kernels for AVX2 (isa.h).
#include "json/simd/kernels.h"

#if PACKSPAN_SIMD_X86_64

#include <immintrin.h>

#include "json/simd/generic/kernel_headers.h"
#include "json/simd/generic/target.h"
#include "json/simd/sse2/string_scan.h"
#include "json/simd/sse2/utf8.h"

// What this file needs beyond the baseline, for the target region and for
// the probe (json/simd/dispatch.cpp) alike.
#define PACKSPAN_AVX2_INSTRUCTIONS "avx2,pclmul,bmi,bmi2,popcnt"

// Everything from here on is compiled for those instructions; the headers
// above are not.
PACKSPAN_TARGET_BEGIN(PACKSPAN_AVX2_INSTRUCTIONS)

#include "json/simd/avx2/isa.h"
#include "json/simd/generic/all_kernels.h"

namespace packspan::json::simd {

extern const Kernels avx2Kernels;
const Kernels avx2Kernels = kernelsFor<Avx2>("avx2", PACKSPAN_AVX2_INSTRUCTIONS);

}  // namespace packspan::json::simd

PACKSPAN_TARGET_END

#endif  // PACKSPAN_SIMD_X86_64
