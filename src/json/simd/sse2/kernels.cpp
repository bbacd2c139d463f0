// The kernels for SSE2 (isa.h). Every x86-64 processor has it, so the
// compiler may use it anywhere and this file needs no target region; the
// probe (json/simd/dispatch.cpp) still names it, as every set but the baseline does.
#include "json/simd/kernels.h"

#if PACKSPAN_SIMD_X86_64

#include <emmintrin.h>

#include "json/simd/generic/all_kernels.h"
#include "json/simd/generic/kernel_headers.h"
#include "json/simd/sse2/isa.h"

namespace packspan::json::simd {

extern const Kernels sse2Kernels;
const Kernels sse2Kernels = kernelsFor<Sse2>("sse2", "sse2");

}  // namespace packspan::json::simd

#endif  // PACKSPAN_SIMD_X86_64
