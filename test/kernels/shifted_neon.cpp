// The NEON kernels with the prefix xor by shifts, as processors without the
// carry-less multiply run them, so that the tests and fuzzers hold that
// path to the others' answers on processors that have the multiply too.
#include "compared_kernels.h"
#include "json/simd/kernels.h"

#if PACKSPAN_SIMD_AARCH64
#include <arm_neon.h>

#include "json/simd/generic/kernel_headers.h"
#include "json/simd/neon/string_scan.h"
#include "json/simd/neon/utf8.h"

#include "json/simd/generic/all_kernels.h"
#include "json/simd/neon/isa.h"
#endif

namespace packspan::json::simd {

const Kernels* shiftedNeonKernels() {
#if PACKSPAN_SIMD_AARCH64
  static constexpr Kernels kernels = kernelsFor<NeonWith<ShiftedPrefixXor>>("neon (shifted prefix xor)", "");
  return &kernels;
#else
  return nullptr;
#endif
}

}  // namespace packspan::json::simd
