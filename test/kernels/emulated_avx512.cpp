// The AVX-512 kernels with every intrinsic emulated in portable code
// (SIMDe), so that on a processor without AVX-512 the tests and fuzzers
// still hold that instruction set's kernels to the others' answers. The
// emulation follows each intrinsic's documented result, not its speed.
#include "compared_kernels.h"
#include "json/simd/kernels.h"

#if PACKSPAN_SIMD_X86_64 && __has_include(<simde/x86/avx512.h>)
#define PACKSPAN_EMULATED_INTRINSICS 1
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#include <simde/x86/clmul.h>

#include <cstdint>
#include <cstring>

// Debian's SIMDe (0.7.4) answers _mm256_testz_si256 from its 128-bit
// halves' portable _mm_testz_si128, which is true when either 64-bit lane
// of the AND is zero rather than both: the test of all four lanes, as the
// instruction does it.
inline int testAllZero(simde__m256i a, simde__m256i b) {
  std::uint64_t x[4], y[4];
  std::memcpy(x, &a, sizeof x);
  std::memcpy(y, &b, sizeof y);
  return ((x[0] & y[0]) | (x[1] & y[1]) | (x[2] & y[2]) | (x[3] & y[3])) == 0 ? 1 : 0;
}
#undef _mm256_testz_si256
#define _mm256_testz_si256(a, b) testAllZero(a, b)

#include "json/simd/generic/all_kernels.h"
#include "json/simd/avx512/isa.h"
#include "json/simd/generic/kernel_headers.h"

#endif

namespace packspan::json::simd {

const Kernels* emulatedAvx512Kernels() {
#if defined(PACKSPAN_EMULATED_INTRINSICS)
  static constexpr Kernels kernels = kernelsFor<Avx512>("avx512 (emulated)", "");
  return &kernels;
#else
  return nullptr;
#endif
}

}  // namespace packspan::json::simd
