// The kernels for AVX-512 (isa.h).
#include "json/simd/kernels.h"

#if PACKSPAN_SIMD_X86_64

#include <immintrin.h>

#include "json/simd/generic/kernel_headers.h"
#include "json/simd/generic/target.h"
#include "json/simd/sse2/string_scan.h"
#include "json/simd/sse2/utf8.h"

// What this file needs beyond the baseline, for the target region and for
// the probe (json/simd/dispatch.cpp) alike: AVX-512 F and BW, and what the AVX2
// parts need. VBMI2 is not used: it marks the processors (Ice Lake and
// Zen 4 on) whose clock does not drop while 512-bit registers are in use,
// where this set is faster than AVX2.
#define PACKSPAN_AVX512_INSTRUCTIONS "avx512f,avx512bw,avx512vbmi2,avx2,pclmul,bmi,bmi2,popcnt"

// Everything from here on is compiled for those instructions; the headers
// above are not.
PACKSPAN_TARGET_BEGIN(PACKSPAN_AVX512_INSTRUCTIONS)

#include "json/simd/avx512/isa.h"
#include "json/simd/generic/all_kernels.h"

namespace packspan::json::simd {

extern const Kernels avx512Kernels;
const Kernels avx512Kernels = kernelsFor<Avx512>("avx512", PACKSPAN_AVX512_INSTRUCTIONS);

}  // namespace packspan::json::simd

PACKSPAN_TARGET_END

#endif  // PACKSPAN_SIMD_X86_64
